/*
 * Wires the configuration area to the rest of the program. servicosEditor packs the stream probe
 * and the folders the station editor needs. ligaAreaConfiguracao passes those services and the
 * settings to the editor and to the recording panel. WindowSettingsView lets the settings reach
 * back into the main window: it registers itself with the settings when built and unregisters when
 * destroyed.
 */
#include "ui/ConfigAreaBinding.h"

#include "audio/SoundSystem.h"
#include "common/ErrorLog.h"
#include "config/Settings.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/TFrmPrincipal.h"

namespace ui {

StationEditorServices servicosEditor(audio::SoundSystem& som, const QString& pastaPrograma) {
    StationEditorServices s;
    // som is captured by reference, so the sound system must outlive every copy of these services.
    // The empty braces pass a default-constructed third argument.
    s.probe = [&som](const QString& url, const config::CancelFlag& cancel) {
        return config::VerificaStreaming(som, url, {}, cancel);
    };
    s.programFolder = pastaPrograma;
    s.resolution.programFolder = pastaPrograma;
    // The error log's path is the default one derived from the program folder.
    s.resolution.errorLog.emplace(common::ErrorLog::caminhoPadrao(pastaPrograma), QStringLiteral("Audivane"));
    return s;
}

void ligaAreaConfiguracao(TFrmPrincipal& janela, config::Settings& ajustes, StationEditorServices servicos,
                          common::MessageSink* mensagens) {
    // A shownStation that the caller already supplied is kept. Without one, each call reads the
    // window's current record.
    if (!servicos.shownStation)
        servicos.shownStation = [&janela] {
            return janela.registroAtual();
        };
    janela.editorEstacoes().liga(&ajustes, mensagens, std::move(servicos));
    janela.configuracaoArquivo().liga(&ajustes, mensagens);
}

WindowSettingsView::WindowSettingsView(TFrmPrincipal& janela, config::Settings& ajustes)
    : janela_(&janela), ajustes_(ajustes) {
    ajustes_.setView(this);
}

WindowSettingsView::~WindowSettingsView() {
    ajustes_.setView(nullptr);
}

void WindowSettingsView::RetraiArea() {
    // The area retracts only when the window is exactly at its expanded height; any other height
    // is left unchanged.
    if (janela_ != nullptr && janela_->height() == TFrmPrincipal::kAlturaExpandida)
        janela_->RetraiArea(false);
}

void WindowSettingsView::AplicaCorPico(quint32 color) {
    if (janela_ != nullptr)
        janela_->coresSpectrum().setCorPico(color);
}

void WindowSettingsView::AtualizaStreamingSelecionado() {
    if (janela_ != nullptr)
        janela_->AtualizaStreamingSelecionado();
}

bool WindowSettingsView::ConcluiEdicaoEstacao() {
    // With no window there is nothing to finish, so the edit counts as concluded.
    return janela_ == nullptr || janela_->editorEstacoes().ConcluiEdicao();
}

} // namespace ui
