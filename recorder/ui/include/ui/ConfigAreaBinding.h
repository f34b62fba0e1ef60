#pragma once

// Joins the configuration area to the settings: the station editor to the edited list
// `cdsListaUrlTemp` with its probe and address resolution, the recording settings to their
// values to save; and the window to the settings' load and save (config::SettingsView).
// UI thread only.
//
// At start-up, once the settings are loaded:
//     ui::WindowSettingsView vista(janela, ajustes);
//     ui::ligaAreaConfiguracao(janela, ajustes, ui::servicosEditor(som, pastaPrograma));
// The settings and the sound layer must outlive the window.

#include "config/SettingsView.h"
#include "ui/StationEditor.h"

#include <QPointer>

namespace audio {
class SoundSystem;
}

namespace ui {

class TFrmPrincipal;

// The editor's services on the real sound layer, the program's folder (the playlist's temporary
// file) and "Erros.log" in that folder.
StationEditorServices servicosEditor(audio::SoundSystem& som, const QString& pastaPrograma);

// The station editor and the recording settings on `ajustes`; messages go to `mensagens`, or
// to message boxes over the window when none.
void ligaAreaConfiguracao(TFrmPrincipal& janela, config::Settings& ajustes, StationEditorServices servicos,
                          common::MessageSink* mensagens = nullptr);

// What the settings' load and save do to the window: the view of `ajustes` while it lives.
// Once the window is gone it does nothing (an open station edit is then gone with it).
class WindowSettingsView final : public config::SettingsView {
public:
    WindowSettingsView(TFrmPrincipal& janela, config::Settings& ajustes);
    ~WindowSettingsView() override;
    WindowSettingsView(const WindowSettingsView&) = delete;
    WindowSettingsView& operator=(const WindowSettingsView&) = delete;

    void RetraiArea() override;
    void AplicaCorPico(quint32 color) override;
    void AtualizaStreamingSelecionado() override;
    bool ConcluiEdicaoEstacao() override;

private:
    QPointer<TFrmPrincipal> janela_;
    config::Settings& ajustes_;
};

} // namespace ui
