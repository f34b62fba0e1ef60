#pragma once

// The window as the engine leaves it while recording, for the tests of what it shows then: its
// stations, the recording list, an FFT source that notes what it is asked, and the window shown,
// hidden or minimised.

#include "engine/ConfiguracaoMotor.h"
#include "engine/ListaRadioGravando.h"
#include "ui/SpectrumBox.h"
#include "ui/TFrmPrincipal.h"

#include <QList>
#include <QString>

#include <vector>

// n stations "Rádio i" at http://127.0.0.1/ri, recorded into folder/ri as MP3, 128 kbit/s, 44 100 Hz.
inline std::vector<engine::Estacao> testStations(int n, const QString& folder = QStringLiteral("/tmp")) {
    std::vector<engine::Estacao> list;
    for (int i = 0; i < n; ++i) {
        list.push_back({QStringLiteral("Rádio %1").arg(i), QStringLiteral("http://127.0.0.1/r%1").arg(i),
                        folder + QStringLiteral("/r%1").arg(i), QString(), QStringLiteral("128"),
                        QStringLiteral("44100"), QStringLiteral("MP3")});
    }
    return list;
}

// The window's stations, and the engine's recording list: station i on channel 100 + i,
// connected as given (one not given is not connected).
inline void startRecording(ui::TFrmPrincipal& w, const std::vector<engine::Estacao>& list,
                           const QList<bool>& connected) {
    w.setEstacoes(list);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        engine::TRadio r;
        r.Nome = list[static_cast<std::size_t>(i)].Descricao;
        r.HandleID = 100 + static_cast<quint32>(i);
        r.Conectado = connected.value(i);
        w.aplicaAlteracao({engine::AlteracaoLista::Adicionada, i, r});
    }
    w.setGravando(true);
}

// n test stations, all connected.
inline void startRecording(ui::TFrmPrincipal& w, int n) {
    startRecording(w, testStations(n), QList<bool>(n, true));
}

// An FFT source that notes each channel it is asked for and gives every value at full height.
inline ui::SpectrumBox::FonteFFT fullHeightSource(QList<quint32>& requests) {
    return [&requests](quint32 canal, ui::TSpectrumAbout::DadosFFT& dados) {
        requests << canal;
        dados.fill(0.18F);
        return true;
    };
}

// Shows the window as named: "shown", "minimised", or "hidden" (left as it is).
inline void showAs(ui::TFrmPrincipal& w, const QString& state) {
    if (state == QLatin1String("shown")) {
        w.show();
    } else if (state == QLatin1String("minimised")) {
        w.showMinimized();
    }
}
