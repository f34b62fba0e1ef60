// Pictures of the recorder's window for the README and for review, drawn on any platform
// (offscreen included): the window as the engine shows it while recording two stations, with
// the second one offline; the 3-D spectrum, the colour panel, the about panel and the diagnostic
// log panel; the configuration area with its station grid, a station being typed, the recording
// settings and the probe window. Usage: recorder_window_screenshot FOLDER
#include "DemoWindow.h"
#include "common/LogMessageSink.h"
#include "config/Settings.h"
#include "ui/ConfigAreaBinding.h"
#include "ui/ProgrammerPanel.h"
#include "ui/ReadoutPanel.h"
#include "ui/Spectrum3DView.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/SpectrumViews.h"
#include "ui/StationGrid.h"
#include "ui/TFrmPrincipal.h"
#include "ui/TfrmSalvando.h"
#include "widgets/ScrollingText.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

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
    demo::showRecording(janela, estacoes, {true, false});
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

    // The 3-D view on the first station: a spectrum that moves from frame to frame.
    janela.BVoltarDicasFormatosClick();
    janela.RetraiArea(false);
    janela.BVoltarStreamingClick();
    janela.spectrum().setFonteFFT(demo::movingSpectrum());
    janela.visoes().setModoSpectrum(2);
    janela.AtualizaStreamingSelecionado();
    for (int i = 0; i < ui::Spectrum3DView::kLinhas; ++i) {
        janela.visoes().TimerSpectrumTimer();
    }
    ok = grava("recorder-spectrum-3d.png") && ok;

    // The colour panel over the configuration area.
    janela.RetraiArea(false);
    // The programmer panel, with the button of the colour panel.
    janela.programador().mostra();
    ok = grava("recorder-programmer.png") && ok;
    janela.programador().hide();
    // The default colours of the settings file.
    for (const auto& [trilha, valor] : {std::pair{"Track_R", 190}, std::pair{"Track_G", 70},
                                        std::pair{"Track_B", 100}, std::pair{"Track_Limite", 20}}) {
        janela.findChild<QSlider*>(QString::fromLatin1(trilha))->setValue(valor);
    }
    janela.coresSpectrum().btnConfigSpectClick();
    ok = grava("recorder-spectrum-colours.png") && ok;
    janela.coresSpectrum().hide();
    janela.RetraiArea(false);

    // The about panel with its text on its way up.
    janela.BSobreClick();
    auto* sobre = janela.findChild<widgets::ScrollingText*>(QStringLiteral("TextoSobre"));
    for (int i = 0; i < 90; ++i) {
        sobre->advance();
    }
    ok = grava("recorder-about.png") && ok;
    janela.BSobreClick();

    // The configuration area on a settings file with three stations.
    {
        QTemporaryDir pastaAjustes;
        common::LogMessageSink mensagens(QStringLiteral("Audivane"));
        config::Settings ajustes(config::Settings::caminhoPadrao(pastaAjustes.path()), mensagens);
        ajustes.CarregaIni();
        const config::Station radios[] = {
            {QStringLiteral("Rádio Demonstração"), QStringLiteral("http://127.0.0.1:8000/mp3"),
             QStringLiteral("/srv/gravacoes/demo"), QStringLiteral("/mnt/backup/demo"), QStringLiteral("128"),
             QStringLiteral("44100"), QStringLiteral("MP3")},
            {QStringLiteral("Estação Ogg"), QStringLiteral("http://127.0.0.1:8000/ogg"),
             QStringLiteral("/srv/gravacoes/ogg"), QString(), QStringLiteral("96"), QStringLiteral("44100"),
             QStringLiteral("OGG")},
            {QStringLiteral("Notícias 24h"), QStringLiteral("http://127.0.0.1:8000/aac"),
             QStringLiteral("/srv/gravacoes/noticias"), QString(), QStringLiteral("64"),
             QStringLiteral("32000"), QStringLiteral("AAC")},
        };
        for (const config::Station& r : radios) {
            ajustes.cdsListaUrl.append(r);
            ajustes.cdsListaUrlTemp.append(r);
        }
        ui::TFrmPrincipal config;
        ui::ligaAreaConfiguracao(config, ajustes, {}, &mensagens);
        config.setEstacoes(estacoes);
        config.show();
        const auto fotografa = [&](const char* nome) {
            QApplication::processEvents();
            return config.grab().save(pasta.filePath(QString::fromLatin1(nome)));
        };
        ok = fotografa("recorder-config-stations.png") && ok;
        config.editorEstacoes().BNovoURLClick();
        config.editorEstacoes().grdCadCaminhos().editCurrentCell(ui::StationTableModel::Descricao);
        ok = fotografa("recorder-config-editing.png") && ok;
        config.editorEstacoes().BCancelarURLClick();
        auto* area = config.findChild<QScrollArea*>(QStringLiteral("ScrollBoxConfig"));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        ok = fotografa("recorder-config-settings.png") && ok;

        ui::TfrmSalvando sonda;
        sonda.show();
        QApplication::processEvents();
        ok = sonda.grab().save(pasta.filePath(QStringLiteral("recorder-probe.png"))) && ok;
    }

    // Diagnostic mode: the log panel below the configuration area.
    ui::TFrmPrincipal diagnostico(true);
    diagnostico.setEstacoes(estacoes);
    diagnostico.AdicionaLog(QStringLiteral("## INICIANDO GRAVACAO às 13:45:07"));
    diagnostico.AdicionaLog(QStringLiteral("## APAGADO /tmp/demo/0101261000a0101261010.mp3 às 13:45:09"));
    diagnostico.show();
    QApplication::processEvents();
    ok = diagnostico.grab().save(pasta.filePath(QStringLiteral("recorder-diagnostic.png"))) && ok;
    return ok ? 0 : 1;
}
