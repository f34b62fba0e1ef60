#include "Bancada.h"
#include "FakeSom.h"

#include "QtPrinters.h"
#include "engine/ArquivoGravacao.h"
#include "engine/GridGravandoModel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

using namespace engine;

namespace {

class MotorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    Estacao estacao(const char* nome, const char* url, const char* formato, bool backup = true) {
        Estacao e;
        e.Descricao = QString::fromUtf8(nome);
        e.Caminho = QString::fromUtf8(url);
        e.Local = tmp.filePath(e.Descricao) + QStringLiteral("/");
        e.Backup = backup ? tmp.filePath(e.Descricao + QStringLiteral("-backup")) : QString();
        e.Bitrate = QStringLiteral(" 128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QString::fromUtf8(formato);
        QDir().mkpath(e.Local);
        if (backup)
            QDir().mkpath(e.Backup);
        return e;
    }

    ConfiguracaoMotor config(std::vector<Estacao> estacoes, int minutos = 1) {
        ConfiguracaoMotor c;
        c.cdsListaUrl = std::move(estacoes);
        c.pastaPrograma = QStringLiteral("/opt/audivane");
        c.iTempoGravar = minutos;
        c.iTempoEspera2 = 20;
        c.iTempoEspera3 = 1;
        c.esperaBufferLimiteMs = 300;
        return c;
    }

    QString pasta(const char* nome) { return tmp.filePath(QString::fromUtf8(nome)); }

    QTemporaryDir tmp;
    FakeSom som;
};

} // namespace

TEST_F(MotorTest, StartListsEveryStationInOrderAndArmsReconnection) {
    som.online("http://a/um", true);
    som.online("http://a/tres", true);
    Bancada b(config({estacao("Um", "http://a/um", "MP3"), estacao("Dois", "http://a/dois", "OGG"),
                      estacao("Tres", "http://a/tres", "OPUS")}),
              som, 1.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    GridGravandoModel grid;
    QObject::connect(b.motor, &Motor::listaAlterada, &grid, &GridGravandoModel::aplica);
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    // Each station's open reaches the grid on its own, queued: wait for the last one.
    const auto conectado = [&](int linha) {
        return grid.data(grid.index(linha, GridGravandoModel::ColConectado)).toString();
    };
    ASSERT_TRUE(
        espera([&] { return grid.rowCount() == 3 && conectado(0) == "Sim" && conectado(2) == "Sim"; }));

    const auto lista = b.motor->lista().copia();
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_TRUE(lista[0].Conectado);
    EXPECT_NE(lista[0].HandleID, 0u);
    EXPECT_EQ(lista[0].Arquivo, pasta("Um") + QStringLiteral("/0405261000.mp3"));
    EXPECT_EQ(lista[0].TempoInicio, "0405261000");
    EXPECT_FALSE(lista[1].Conectado);
    EXPECT_EQ(lista[1].HandleID, 0u);
    EXPECT_TRUE(lista[1].Arquivo.isEmpty());
    EXPECT_TRUE(lista[2].Conectado);
    EXPECT_TRUE(QFile::exists(lista[0].Arquivo));
    EXPECT_TRUE(QFile::exists(lista[2].Arquivo));
    EXPECT_EQ(grid.data(grid.index(1, GridGravandoModel::ColConectado)).toString(), "Não");
    EXPECT_EQ(grid.data(grid.index(2, GridGravandoModel::ColConectado)).toString(), "Sim");

    // The first station is heard at 0.5, the others are muted; all play.
    EXPECT_FLOAT_EQ(som.canal(lista[0].HandleID).volume, 0.5F);
    EXPECT_FLOAT_EQ(som.canal(lista[2].HandleID).volume, 0.0F);
    EXPECT_EQ(som.canal(lista[2].HandleID).atividade, audio::Activity::Playing);

    const auto cmds = som.comandos();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(QString::fromStdString(cmds[0]),
              QStringLiteral(
                  "\"/opt/audivane/Encoders/lame\" --priority 0 --alt-preset standard  -r -s 44100 -b 128 "
                  "--cbr --tt \"Um\" --ta \"Um\" - -o \"") +
                  lista[0].Arquivo + QStringLiteral("\""));
    EXPECT_EQ(som.taxas()[0], 44100); // MP3: the station's rate
    EXPECT_EQ(som.taxas()[1], 0);     // the others: the channel's own

    EXPECT_TRUE(b.motor->timerReconectandoAtivo());
    EXPECT_TRUE(b.motor->timerRecordAtivo());
    EXPECT_EQ(b.motor->intervaloTimerRecord(), 60'000 - 800);
    EXPECT_TRUE(b.logContem(QStringLiteral("(TEM RADIO OFFLINE NO INICIO)")));
    EXPECT_TRUE(b.logContem(QStringLiteral("*OFFLINE* Rádio: Dois")));
}

TEST_F(MotorTest, RotationCutsFilesThatJoinAndCopiesThemToBackup) {
    som.online("http://a/um", true);
    Bancada b(config({estacao("Um", "http://a/um", "MP3")}), som, 60.0); // one minute per real second
    b.chama(&Motor::BDesativarClick);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    ASSERT_TRUE(espera([&] { return finais(pasta("Um")).size() >= 3; }, 8000));
    const QStringList f = finais(pasta("Um"));
    for (int i = 0; i + 1 < f.size(); ++i)
        EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "the end minute of one file starts the next";
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    // Every file final, every one copied whole, nothing reopened.
    EXPECT_TRUE(provisorios(pasta("Um")).isEmpty());
    for (const QString& n : finais(pasta("Um"))) {
        EXPECT_EQ(le(pasta("Um") + QLatin1Char('/') + n), le(pasta("Um-backup") + QLatin1Char('/') + n))
            << n.toStdString();
        EXPECT_EQ(le(pasta("Um") + QLatin1Char('/') + n).size(), 5096);
    }
    EXPECT_TRUE(QDir(pasta("Um-backup")).entryList(QDir::Files | QDir::Hidden).size() ==
                finais(pasta("Um")).size());
    EXPECT_EQ(som.sobrescritas(), 0);
    EXPECT_EQ(b.motor->lista().tamanho(), 0);
}

TEST_F(MotorTest, DroppedStationIsClosedAndReconnectedAfterThirtySeconds) {
    som.online("http://a/um", true);
    som.online("http://a/dois", true);
    Bancada b(
        config({estacao("Um", "http://a/um", "AAC"), estacao("Dois", "http://a/dois", "OGG", false)}, 10),
        som, 20.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    EXPECT_FALSE(b.motor->timerReconectandoAtivo());
    const TRadio antes = *b.motor->lista().entrada(1);

    som.online("http://a/dois", false);
    som.derruba(antes.HandleID);
    ASSERT_TRUE(espera([&] { return !b.motor->lista().entrada(1)->Conectado; }));
    b.motor->aguardaTrabalhador();
    const TRadio caida = *b.motor->lista().entrada(1);
    EXPECT_EQ(caida.HandleID, antes.HandleID); // the old handle and file stay in the entry
    EXPECT_EQ(caida.Arquivo, antes.Arquivo);
    EXPECT_EQ(finais(pasta("Dois")).size(), 1);
    EXPECT_TRUE(provisorios(pasta("Dois")).isEmpty());
    EXPECT_TRUE(b.motor->timerReconectandoAtivo());
    EXPECT_TRUE(b.motor->lista().entrada(0)->Conectado);

    // The first pass comes 30 s later (1.5 s real) and fails; the source comes back; the next
    // pass, 40 s after, reopens it with a new file and switches the timer off.
    // The pass counts itself before it tries the station: wait for its failure to be logged.
    ASSERT_TRUE(
        espera([&] { return b.logContem(QStringLiteral("##(Reconectar)BASS_ERROR_FILEFORM")); }, 5000));
    EXPECT_GE(b.motor->TentativasReconexao(), 1);
    som.online("http://a/dois", true);
    ASSERT_TRUE(espera([&] { return b.motor->lista().entrada(1)->Conectado; }, 5000));
    const TRadio volta = *b.motor->lista().entrada(1);
    EXPECT_NE(volta.HandleID, antes.HandleID);
    EXPECT_NE(volta.Arquivo, antes.Arquivo);
    EXPECT_TRUE(espera([&] { return QFile::exists(volta.Arquivo); }, 2000));
    ASSERT_TRUE(espera([&] { return !b.motor->timerReconectandoAtivo(); }, 2000));
    EXPECT_TRUE(b.motor->StreamingsConectados());
    // The pass ends by playing every connected channel: the channel stops after that.
    b.motor->aguardaTrabalhador();

    // The dead-channel check re-reports a channel that stopped without a word.
    som.para(volta.HandleID);
    b.chama(&Motor::TimerVerificarGravacaoTimer);
    ASSERT_TRUE(espera([&] { return !b.motor->lista().entrada(1)->Conectado; }));
    EXPECT_TRUE(b.logContem(QStringLiteral("(ENCONTREI CANAL MORTO)")));
    b.motor->aguardaTrabalhador();
    EXPECT_EQ(finais(pasta("Dois")).size(), 2);
    b.chama(&Motor::BDesativarClick);
}

TEST_F(MotorTest, LostConnectionStopsEveryStationThenAPassBringsThemBack) {
    som.online("http://a/um", true);
    som.online("http://a/dois", true);
    Bancada b(config({estacao("Um", "http://a/um", "MP3"), estacao("Dois", "http://a/dois", "MP3")}, 10), som,
              20.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    const auto h0 = b.motor->lista().entrada(0)->HandleID;

    b.internet = false;
    som.fimDownload(h0);
    ASSERT_TRUE(espera([&] {
        const auto l = b.motor->lista().copia();
        return !l[0].Conectado && !l[1].Conectado;
    }));
    EXPECT_TRUE(b.logContem(QStringLiteral("Internet desconectada")));
    // The pass finds no connection: pauses and resumes the rotation timer, counts one attempt.
    ASSERT_TRUE(espera([&] { return b.logContem(QStringLiteral("(PARANDO TIMER RECORD)")); }, 5000));
    ASSERT_TRUE(espera([&] { return b.logContem(QStringLiteral("(REATIVANDO TIMER RECORD)")); }, 5000));
    EXPECT_TRUE(b.motor->timerRecordAtivo());
    EXPECT_GE(b.motor->TentativasReconexao(), 1);
    b.internet = true;
    ASSERT_TRUE(espera(
        [&] {
            const auto l = b.motor->lista().copia();
            return l[0].Conectado && l[1].Conectado;
        },
        5000));
    EXPECT_EQ(finais(pasta("Um")).size(), 1);
    EXPECT_EQ(finais(pasta("Dois")).size(), 1);
    b.chama(&Motor::BDesativarClick);
}

TEST_F(MotorTest, StopWithAStationOfflineAndWhileARotationRuns) {
    som.online("http://a/um", true);
    auto c = config({estacao("Um", "http://a/um", "MP3"), estacao("Fora", "http://a/fora", "MP3")});
    c.iTempoEspera2 = 400; // a rotation that lasts
    Bancada b(std::move(c), som, 60.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    // The rotation starts about one real second later; stop in the middle of it.
    ASSERT_TRUE(espera([&] { return !b.motor->timerRecordAtivo(); }, 3000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    EXPECT_EQ(b.motor->lista().tamanho(), 0);
    EXPECT_FALSE(b.motor->timerRecordAtivo());
    EXPECT_FALSE(b.motor->timerReconectandoAtivo());
    EXPECT_TRUE(provisorios(pasta("Um")).isEmpty());
    // The stop waited for the rotation's close: that file is named. Whether the rotation still
    // began the next file (then closed by the stop) depends on which came first; the files that
    // exist follow one another.
    const QStringList f = finais(pasta("Um"));
    ASSERT_GE(f.size(), 1);
    for (int i = 0; i + 1 < f.size(); ++i)
        EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10));
    EXPECT_TRUE(b.logContem(QStringLiteral("(PARANDO TUDO MANUALMENTE)")));
    EXPECT_TRUE(QDir(pasta("Fora")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(som.encodersRodando(), 0);
    EXPECT_TRUE(b.logContem(QStringLiteral("REMOVE RADIO DESCONECTADA DA LISTA")));
    // Nothing wakes up later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(b.motor->timerRecordAtivo());
    EXPECT_FALSE(b.motor->Gravando());
}

TEST_F(MotorTest, WatchdogRestartsOnlyAboveTheLimitAndAfterEveryFileIsNamed) {
    som.online("http://a/um", true);
    Bancada b(config({estacao("Um", "http://a/um", "MP3")}, 10), som, 1.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.contaProvisorios = [&] {
        return static_cast<int>(provisorios(pasta("Um")).size());
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    b.naThread([&] { b.motor->setLimiteMemoriaKiB(5000); });
    b.memoria = 5000;
    b.chama(&Motor::TimerVerificarGravacaoTimer);
    EXPECT_EQ(b.reinicios, 0);
    EXPECT_TRUE(b.motor->Gravando());
    b.memoria = 5001;
    b.chama(&Motor::TimerVerificarGravacaoTimer);
    ASSERT_TRUE(espera([&] { return b.reinicios == 1; }));
    EXPECT_EQ(b.provisoriosNoReinicio, 0);
    EXPECT_EQ(finais(pasta("Um")).size(), 1);
    EXPECT_FALSE(b.motor->Gravando());
    const auto erros = b.copiaErros();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0].tela, "***1000000***************** Reiniciando sistema");
    EXPECT_EQ(erros[0].usuario, "5001 KB");
}

TEST_F(MotorTest, LeftoverProvisionalFilesGetTheirFinalNamesAndNothingIsOverwritten) {
    const Estacao e = estacao("Um", "http://a/um", "MP3");
    const QDateTime agora(QDate(2026, 5, 4), QTime(10, 0, 0));
    auto cria = [](const QString& caminho, const QByteArray& dados, const QDateTime& t) {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dados + QByteArray(3000, '.')); // above the tiny-file size
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    // A crash at 09:40 left 0405260930.mp3; a younger one is still being written elsewhere.
    cria(pasta("Um") + QStringLiteral("/0405260930.mp3"), "velho",
         QDateTime(QDate(2026, 5, 4), QTime(9, 40, 10)));
    cria(pasta("Um") + QStringLiteral("/0405260959.mp3"), "novo", agora.addSecs(-30));
    // The minute the recorder starts in is taken by a provisional file too.
    cria(pasta("Um") + QStringLiteral("/0405261000.mp3"), "ocupado", agora.addSecs(-10));
    som.online("http://a/um", true);
    Bancada b(config({e}, 10), som, 1.0, agora);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.motor->aguardaTrabalhador();
    EXPECT_EQ(le(pasta("Um") + QStringLiteral("/0405260930a0405260940.mp3")).left(5), "velho");
    EXPECT_EQ(le(pasta("Um-backup") + QStringLiteral("/0405260930a0405260940.mp3")).left(5), "velho");
    EXPECT_TRUE(QFile::exists(pasta("Um") + QStringLiteral("/0405260959.mp3")));

    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    EXPECT_EQ(b.motor->lista().entrada(0)->Arquivo, pasta("Um") + QStringLiteral("/0405261000-2.mp3"));
    EXPECT_EQ(le(pasta("Um") + QStringLiteral("/0405261000.mp3")).left(7), "ocupado");
    EXPECT_TRUE(b.logContem(QStringLiteral("#COLISAO#")));

    // Its final name is taken as well (by a file of the same minute; and the next numbered name
    // too): the older files stay intact, the newer one gets the next free numbered final name,
    // which the player finds by its stamps, and its backup copy; the collision is logged.
    cria(pasta("Um") + QStringLiteral("/0405261000a0405261000.mp3"), "anterior", agora);
    cria(pasta("Um") + QStringLiteral("/0405261000a0405261000-2.mp3"), "segundo", agora);
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    EXPECT_EQ(le(pasta("Um") + QStringLiteral("/0405261000a0405261000.mp3")).left(8), "anterior");
    EXPECT_EQ(le(pasta("Um") + QStringLiteral("/0405261000a0405261000-2.mp3")).left(7), "segundo");
    EXPECT_FALSE(QFile::exists(pasta("Um") + QStringLiteral("/0405261000-2.mp3")));
    EXPECT_TRUE(QFile::exists(pasta("Um") + QStringLiteral("/0405261000a0405261000-3.mp3")));
    EXPECT_TRUE(QFile::exists(pasta("Um-backup") + QStringLiteral("/0405261000a0405261000-3.mp3")));
    EXPECT_EQ(le(pasta("Um") + QStringLiteral("/0405261000a0405261000-3.mp3")),
              le(pasta("Um-backup") + QStringLiteral("/0405261000a0405261000-3.mp3")));
    EXPECT_TRUE(b.logContem(QStringLiteral("gravado como ") + pasta("Um") +
                            QStringLiteral("/0405261000a0405261000-3.mp3")));
    EXPECT_EQ(som.sobrescritas(), 0);
    EXPECT_GE(b.copiaErros().size(), 2u);
}

TEST_F(MotorTest, CutButtonActsOncePerMinute) {
    som.online("http://a/um", true);
    Bancada b(config({estacao("Um", "http://a/um", "OGG")}, 10), som, 1.0,
              QDateTime(QDate(2026, 5, 4), QTime(10, 0, 57)));
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    b.chama(&Motor::BFecharGerarNovoClick); // same minute: nothing
    b.motor->aguardaTrabalhador();
    EXPECT_TRUE(finais(pasta("Um")).isEmpty());
    ASSERT_TRUE(espera([&] { return b.relogio.now().time() >= QTime(10, 1, 0); }, 5000));
    b.chama(&Motor::BFecharGerarNovoClick);
    b.motor->aguardaTrabalhador();
    EXPECT_EQ(finais(pasta("Um")), QStringList{"0405261000a0405261001.ogg"});
    b.chama(&Motor::BFecharGerarNovoClick); // the new file began in this minute
    b.motor->aguardaTrabalhador();
    EXPECT_EQ(finais(pasta("Um")).size(), 1);
    b.chama(&Motor::BDesativarClick);
}

TEST_F(MotorTest, CopyModeSwitchedWhileRecordingAppliesFromTheNextFile) {
    som.online("http://a/um", true);
    som.formato("http://a/um", audio::StreamFormat{"mp3", 44100, 128}); // what the station asks for
    Bancada b(config({estacao("Um", "http://a/um", "MP3")}, 10), som, 1.0);
    b.antesDeDestruir = [this] {
        som.junta();
    }; // its callback threads end first
    ASSERT_FALSE(b.motor->copiaDireta());
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    // Each file is cut a minute after the last (the clock jumps there), with copy mode as set.
    const auto corta = [&](bool copia) {
        b.motor->setCopiaDireta(copia);
        b.relogio.salta(60'000);
        const qsizetype antes = finais(pasta("Um")).size();
        b.chama(&Motor::BFecharGerarNovoClick);
        b.motor->aguardaTrabalhador();
        return finais(pasta("Um")).size() == antes + 1;
    };
    ASSERT_TRUE(corta(true));
    EXPECT_TRUE(b.motor->copiaDireta());
    ASSERT_TRUE(corta(false));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));

    // Encoded, copied, encoded: the file being written when the setting changed kept its way.
    const QString um = pasta("Um") + QLatin1Char('/');
    EXPECT_EQ(finais(pasta("Um")), QStringList({"0405261000a0405261001.mp3", "0405261001a0405261002.mp3",
                                                "0405261002a0405261002.mp3"}));
    EXPECT_EQ(som.copias(), std::vector<QString>{um + QStringLiteral("0405261001.mp3")});
    const auto cmds = som.comandos();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_TRUE(QString::fromStdString(cmds[0]).endsWith(QStringLiteral("0405261000.mp3\"")));
    EXPECT_TRUE(QString::fromStdString(cmds[1]).endsWith(QStringLiteral("0405261002.mp3\"")));
    EXPECT_TRUE(le(um + QStringLiteral("0405261001a0405261002.mp3")).startsWith("cccc"));
    EXPECT_TRUE(b.logContem(QStringLiteral("COPY: ") + um + QStringLiteral("0405261001.mp3")));
    EXPECT_EQ(som.sobrescritas(), 0);
}
