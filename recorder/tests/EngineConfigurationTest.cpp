/*
 * These tests check how the loaded settings become the engine's configuration.
 * recorder::engineStation trims blanks, tabs and line ends from every station text except the
 * address, which passes as stored. recorder::engineConfiguration builds the run's values from the
 * working station list, and the edited list plays no part in it. Automatic recording starts when
 * the setting, the start parameter or headless mode asks for it.
 * recorder::unrecordableStationWarnings returns one warning line for each station whose address
 * uses an mms scheme.
 */
#include "EngineConfiguration.h"

#include "QtPrinters.h"
#include "RecordingMessageSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a config::Station from UTF-8 literals in the field order description, address, local
// folder, backup folder, bit rate, sample rate and format, so each case row reads in that order.
config::Station station(const char* descricao, const char* caminho, const char* local, const char* backup,
                        const char* bitrate, const char* samplerate, const char* formato) {
    return config::Station{QString::fromUtf8(descricao), QString::fromUtf8(caminho),
                           QString::fromUtf8(local),     QString::fromUtf8(backup),
                           QString::fromUtf8(bitrate),   QString::fromUtf8(samplerate),
                           QString::fromUtf8(formato)};
}

} // namespace

TEST(EngineConfiguration, StationsTrimmedOnceButTheAddress) {
    const struct {
        config::Station in;
        engine::Estacao out;
    } cases[] = {
        {station("Radio X", "http://h/x", "/g/x", "", "128", "44100", "MP3"),
         {"Radio X", "http://h/x", "/g/x", "", "128", "44100", "MP3"}},
        // Blanks, tabs and line ends around every text; inner blanks stay.
        {station("  Rádio  Y \t", " http://h/y?a=1 ", "\t/g/y y/ ", "  ", " 64\n", " 22050 ", " OPUS "),
         {"Rádio  Y", " http://h/y?a=1 ", "/g/y y/", "", "64", "22050", "OPUS"}},
        // Nothing but blanks: empty texts (the address as stored).
        {station(" ", "   ", " ", " ", " ", " ", " "), {"", "   ", "", "", "", "", ""}},
        {station("", "", "", "", "", "", ""), {"", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.Descricao.toStdString());
        // Each field is compared on its own, so a failure names the field that was trimmed wrongly
        // or left alone.
        const engine::Estacao e = recorder::engineStation(c.in);
        EXPECT_EQ(e.Descricao, c.out.Descricao);
        EXPECT_EQ(e.Caminho, c.out.Caminho);
        EXPECT_EQ(e.Local, c.out.Local);
        EXPECT_EQ(e.Backup, c.out.Backup);
        EXPECT_EQ(e.Bitrate, c.out.Bitrate);
        EXPECT_EQ(e.Samplerate, c.out.Samplerate);
        EXPECT_EQ(e.Formato, c.out.Formato);
    }
}

TEST(EngineConfiguration, WorkingListAndValuesInUse) {
    QTemporaryDir folder;
    RecordingMessageSink messages;
    config::Settings settings(folder.filePath(QStringLiteral("Audivane.ini")), messages);
    settings.cdsListaUrl.append(station(" A ", "http://h/a", "/g/a", "", "128", "44100", "MP3"));
    settings.cdsListaUrl.append(station("B", "http://h/b", "/g/b", "/k/b", "96", "48000", "AAC"));
    // The edited list is no business of this run.
    settings.cdsListaUrlTemp.append(station("C", "http://h/c", "/g/c", "", "128", "44100", "OGG"));
    // Each "Salvar" value differs from its partner, so the checks below show which one of the two
    // is taken.
    settings.iDiasGravar = 7;
    settings.iDiasGravarSalvar = 90;
    settings.iTempoGravar = 10;
    settings.iTempoGravarSalvar = 15;
    settings.iTempoEspera1 = 3;
    settings.iTempoEspera2 = 400;
    settings.iTempoEspera3 = 11;
    settings.SomAtivo = 0;
    settings.sCopiaDireta = QStringLiteral("S");

    const engine::ConfiguracaoMotor c = recorder::engineConfiguration(
        settings, {QStringLiteral("/opt/audivane"), QStringLiteral("N"), false});
    ASSERT_EQ(c.cdsListaUrl.size(), 2u);
    EXPECT_EQ(c.cdsListaUrl[0].Descricao, "A");
    EXPECT_EQ(c.cdsListaUrl[1].Descricao, "B");
    EXPECT_EQ(c.cdsListaUrl[1].Backup, "/k/b");
    EXPECT_EQ(c.cdsListaUrl[1].Formato, "AAC");
    EXPECT_EQ(c.pastaPrograma, "/opt/audivane");
    EXPECT_EQ(c.iDiasGravar, 7);
    // The time taken is iTempoGravarSalvar (15), not iTempoGravar (10), while for the days
    // iDiasGravar (7) wins over iDiasGravarSalvar (90).
    EXPECT_EQ(c.iTempoGravar, 15);
    EXPECT_EQ(c.iTempoEspera1, 3);
    EXPECT_EQ(c.iTempoEspera2, 400);
    EXPECT_EQ(c.iTempoEspera3, 11);
    EXPECT_FALSE(c.SomAtivo);
    EXPECT_EQ(c.sCopiaDireta, "S");
    settings.SomAtivo = 1;
    // Default start options are enough here, because any nonzero SomAtivo turns sound on.
    EXPECT_TRUE(recorder::engineConfiguration(settings, {}).SomAtivo);
}

TEST(EngineConfiguration, AutomaticStart) {
    const struct {
        const char* sAutoGravar;       // in use
        const char* sAutoGravarSalvar; // to save: never decides this run
        const char* sParametroInicial;
        bool headless;
        const char* expected;
    } cases[] = {
        {"N", "S", "N", false, "N"}, {"S", "N", "N", false, "S"}, {"N", "N", "S", false, "S"},
        {"N", "N", "N", true, "S"},  {"S", "S", "S", true, "S"},
    };
    QTemporaryDir folder;
    RecordingMessageSink messages;
    config::Settings settings(folder.filePath(QStringLiteral("Audivane.ini")), messages);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sAutoGravar) + " " + c.sParametroInicial +
                     (c.headless ? " headless" : ""));
        settings.sAutoGravar = QString::fromUtf8(c.sAutoGravar);
        settings.sAutoGravarSalvar = QString::fromUtf8(c.sAutoGravarSalvar);
        // The fields are, in order, the program folder, the start parameter and the headless flag,
        // matching the braces used above.
        const recorder::StartOptions start{{}, QString::fromUtf8(c.sParametroInicial), c.headless};
        EXPECT_EQ(recorder::engineConfiguration(settings, start).sAutoGravar, QString::fromUtf8(c.expected));
    }
}

TEST(EngineConfiguration, MmsStationsNamedAtStartUp) {
    engine::ConfiguracaoMotor configuration;
    // Uppercase "MMSH" and a leading blank are still flagged, but "mms" inside the host name is
    // not. So two of the four addresses are warned about, in list order, each shown with its
    // address as stored.
    for (const char* caminho : {"http://h/a", "MMSH://h/b", "https://mms.h/c", " mms://h/d"})
        configuration.cdsListaUrl.push_back(
            {QString::fromUtf8(caminho), QString::fromUtf8(caminho), {}, {}, {}, {}, {}});
    const QStringList linhas = recorder::unrecordableStationWarnings(configuration);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].contains(QStringLiteral("MMSH://h/b"))) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].contains(QStringLiteral(" mms://h/d"))) << linhas[1].toStdString();
    EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("Atenção! A rádio ")));
}
