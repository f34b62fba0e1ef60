#pragma once

// What the tests of the engine on the real sound layer, the real encoders and the loopback
// servers share: a program folder of their own whose "Encoders" are the build's, the sound
// system on its silent output, and stations recorded into folders of a temporary directory.

#include "Bancada.h"
#include "Programa.h"

#include "LoopbackFixture.h"
#include "audio/SoundSystem.h"
#include "engine/ConfiguracaoMotor.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The build's folder of programs: the recorder and its "Encoders".
inline QString binDir() {
    return QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
}

// Seconds of sound the file decodes to (FFmpeg's command-line tool), -1 when it does not decode.
inline double segundosDecodificados(const QString& arquivo) {
    Programa p(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), arquivo,
                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("8000"),
                QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
               Programa::Erros::Descartados);
    if (!p.espera(30'000) || p.codigoSaida() != 0)
        return -1;
    return static_cast<double>(p.saida().size()) / 16000.0;
}

class LoopbackEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servidores.available());
        ASSERT_TRUE(tmp.isValid());
        // A program folder of our own: the recorder writes its "Erros.log" beside itself, and the
        // shared build folder must stay as the build left it. Its encoders are the real ones.
        ASSERT_TRUE(QDir().mkpath(programa()));
        ASSERT_TRUE(
            QFile::link(binDir() + QStringLiteral("/Encoders"), programa() + QStringLiteral("/Encoders")));
        audio::Settings s;
        s.forceSilentOutput = true;
        ASSERT_TRUE(som.init(s));
    }
    void TearDown() override { som.free(); }

    // A station recorded into the folder of its name, backed up into name-backup.
    engine::Estacao estacao(const QString& nome, const std::string& url, const char* formato,
                            const char* sr = "44100", const char* bitrate = "64") {
        engine::Estacao e;
        e.Descricao = nome;
        e.Caminho = QString::fromStdString(url);
        e.Local = tmp.filePath(nome);
        e.Backup = tmp.filePath(nome + QStringLiteral("-backup"));
        e.Bitrate = QString::fromUtf8(bitrate);
        e.Samplerate = QString::fromUtf8(sr);
        e.Formato = QString::fromUtf8(formato);
        QDir().mkpath(e.Local);
        QDir().mkpath(e.Backup);
        return e;
    }
    // The engine on the stations, in this program folder, cutting its files every minute.
    engine::ConfiguracaoMotor config(std::vector<engine::Estacao> estacoes) {
        engine::ConfiguracaoMotor c;
        c.cdsListaUrl = std::move(estacoes);
        c.pastaPrograma = programa();
        c.iTempoGravar = 1;
        c.iTempoEspera2 = 50;
        return c;
    }
    QString pasta(const QString& nome) { return tmp.filePath(nome); }
    QString programa() const { return tmp.filePath(QStringLiteral("programa")); }

    const fixture::LoopbackFixture servidores;
    QTemporaryDir tmp;
    audio::SoundSystem som;
};
