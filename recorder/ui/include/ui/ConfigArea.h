#pragma once

// The configuration area's layout: the area `ScrollBoxConfig` below the display, scrolling a
// column of the station editor and the recording settings, with the programmer panel and the
// spectrum's colour panel (hidden) laid over that column. UI thread only.

class QScrollArea;
class QWidget;

namespace ui {

class ProgrammerPanel;
class RecordingSettingsPanel;
class SpectrumColorPanel;
class StationEditor;
class TSpectrumAbout;

namespace ConfigArea {

// The parts the window keeps, all children of the area.
struct Parts {
    QScrollArea* ScrollBoxConfig = nullptr;
    StationEditor* GrupoEnderecoStreaming = nullptr;
    RecordingSettingsPanel* PConfiguracaoArquivo = nullptr;
    ProgrammerPanel* pnDebugProgramacao = nullptr;
    SpectrumColorPanel* pnConfigSpectrum = nullptr;
};

// The area on `janela` (which also carries the panels' hidden message labels); the colour
// panel sets `spectrum`'s colours, and the programmer panel's colour button opens it.
Parts monta(QWidget& janela, TSpectrumAbout& spectrum);

} // namespace ConfigArea

} // namespace ui
