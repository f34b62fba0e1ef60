// Pictures of the recorder's window for the README and for review, drawn on any platform
// (offscreen included): the window as the engine shows it while recording two stations, with
// the second one offline. Usage: recorder_window_screenshot FOLDER
#include "ui/ReadoutPanel.h"
#include "ui/SpectrumBox.h"
#include "ui/TFrmPrincipal.h"

#include <QApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: recorder_window_screenshot FOLDER\n");
        return 2;
    }
    const QDir pasta(QString::fromLocal8Bit(argv[1]));
    std::vector<engine::Estacao> estacoes{
        {QStringLiteral("Rádio Demonstração"), QStringLiteral("http://127.0.0.1:8000/mp3"),
         QStringLiteral("/tmp/demo"), QString(), QStringLiteral("128"), QStringLiteral("44100"),
         QStringLiteral("MP3")},
        {QStringLiteral("Estação Ogg"), QStringLiteral("http://127.0.0.1:8000/ogg"),
         QStringLiteral("/tmp/ogg"), QString(), QStringLiteral("96"), QStringLiteral("44100"),
         QStringLiteral("OGG")},
    };
    ui::TFrmPrincipal janela;
    janela.setEstacoes(estacoes);
    for (int i = 0; i < 2; ++i) {
        engine::TRadio r;
        r.Nome = estacoes[static_cast<std::size_t>(i)].Descricao;
        r.HandleID = 1 + static_cast<quint32>(i);
        r.Conectado = i == 0;
        janela.aplicaAlteracao({engine::AlteracaoLista::Adicionada, i, r});
    }
    janela.show();
    janela.setGravando(true);
    janela.leituras().leituraContagem(QStringLiteral("02"), QStringLiteral("13:45:07"));
    janela.leituras().leituraDisco(205081, 476940, 57);
    // A made-up spectrum: loud lows falling off towards the highs.
    janela.spectrum().setFonteFFT([](quint32, ui::TSpectrumAbout::DadosFFT& dados) {
        for (std::size_t i = 0; i < dados.size(); ++i) {
            dados[i] = 0.2F / (1.0F + static_cast<float>(i) / 40.0F) *
                       (1.0F + 0.3F * std::sin(static_cast<float>(i)));
        }
        return true;
    });
    for (int i = 0; i < 3; ++i) {
        janela.spectrum().TimerSpectrumTimer();
    }
    const auto grava = [&](const char* nome) {
        QApplication::processEvents();
        return janela.grab().save(pasta.filePath(QString::fromLatin1(nome)));
    };
    bool ok = grava("recorder-expanded.png");
    janela.RetraiArea(false);
    ok = grava("recorder-recording.png") && ok;
    janela.BAvancarStreamingClick();
    ok = grava("recorder-offline.png") && ok;
    janela.RetraiArea(false);
    janela.BDicasFormatoClick();
    ok = grava("recorder-format-tips.png") && ok;
    return ok ? 0 : 1;
}
