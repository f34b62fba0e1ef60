#include "WindowSettings.h"

#include "common/ErrorLog.h"
#include "config/Settings.h"
#include "ui/TFrmPrincipal.h"
#include "ui/WindowSettings.h"

#include <QSlider>

namespace recorder {

namespace {

QSlider& tbVolume(const ui::TFrmPrincipal& janela) {
    auto* s = janela.findChild<QSlider*>(QStringLiteral("tbVolume"));
    Q_ASSERT(s != nullptr);
    return *s;
}

} // namespace

void applyWindowSettings(ui::TFrmPrincipal& janela, config::Settings& ajustes,
                         const std::vector<engine::Estacao>& estacoes, const common::ErrorLog& erros) {
    // As the settings load: the area's state and the station list.
    janela.setConfigAberta(ajustes.ConfigAberta);
    janela.setEstacoes(estacoes);
    // The listening switch shows and applies the stored state.
    if (janela.SomAtivo() != (ajustes.SomAtivo == 1 ? 1 : 0))
        janela.BSomAtivoClick();
    if (const std::optional<int> posicao = ajustes.posicaoVolume()) {
        tbVolume(janela).setValue(*posicao);
    } else {
        erros.GravaLogErro(QStringLiteral("Audivane"), QString(),
                           QLatin1Char('\'') + ajustes.sVolume +
                               QStringLiteral("' is not a valid floating point value"),
                           QStringLiteral("EConvertError"), QString());
    }
    // The spectrum's view, colours and rows; its colour panel saves into the settings.
    ui::ligaAjustes(janela, ajustes);
}

void storeWindowState(const ui::TFrmPrincipal& janela, config::Settings& ajustes) {
    ajustes.SomAtivo = janela.SomAtivo();
    ajustes.ConfigAberta = janela.ConfigAberta();
    ajustes.setPosicaoVolume(tbVolume(janela).value());
    ui::recolheAjustes(janela, ajustes);
}

} // namespace recorder
