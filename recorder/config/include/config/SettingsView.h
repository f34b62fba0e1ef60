#pragma once

#include <QtGlobal>

namespace config {

// What loading and saving the settings do to the main window. The window implements it;
// the settings load and save without one.
class SettingsView {
public:
    virtual ~SettingsView() = default;

    // Collapses the configuration area at once, without animation.
    virtual void RetraiArea() = 0;
    // Gives the spectrum peak colour (0x00BBGGRR) to its colour button.
    virtual void AplicaCorPico(quint32 color) = 0;
    // Refreshes the display of the selected station.
    virtual void AtualizaStreamingSelecionado() = 0;
    // Ends an edit still open in the edited station list before a save: a changed record is
    // posted through the station checks, an unchanged one cancelled. False when the checks
    // refuse it (the editor has shown its message); the save then writes nothing.
    virtual bool ConcluiEdicaoEstacao() = 0;
};

} // namespace config
