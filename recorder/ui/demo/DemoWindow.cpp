/*
 * Drives the recorder window with made-up stations and sound, with no engine behind it. The window
 * gets its station list, an added-row change for each station and the recording state. A moving
 * spectrum source supplies the sound display.
 */
#include "DemoWindow.h"

#include "engine/ListaRadioGravando.h"

#include <cmath>

namespace demo {

void showRecording(ui::TFrmPrincipal& janela, const std::vector<engine::Estacao>& estacoes,
                   const std::vector<bool>& connected) {
    janela.setEstacoes(estacoes);
    for (std::size_t i = 0; i < estacoes.size(); ++i) {
        engine::TRadio r;
        r.Nome = estacoes[i].Descricao;
        r.HandleID = 1 + static_cast<quint32>(i);
        // A station with no entry in `connected` shows as not connected.
        r.Conectado = i < connected.size() && connected[i];
        janela.aplicaAlteracao({engine::AlteracaoLista::Adicionada, static_cast<int>(i), r});
    }
    janela.show();
    janela.setGravando(true);
}

ui::SpectrumBox::FonteFFT movingSpectrum() {
    // `quadro` is captured by value and mutable, so each call moves the wave's phase on by 0.7
    // radians. Bin i peaks near 0.2/(1+i/30); bin 30, for example, swings between 0.02 and 0.1.
    return [quadro = 0](quint32, ui::TSpectrumAbout::DadosFFT& dados) mutable {
        for (std::size_t i = 0; i < dados.size(); ++i) {
            const float x = static_cast<float>(i);
            dados[i] = 0.2F / (1.0F + x / 30.0F) *
                       (0.6F + 0.4F * std::sin(x * 0.21F + static_cast<float>(quadro) * 0.7F));
        }
        ++quadro;
        return true;
    };
}

} // namespace demo
