// The settings file "Audivane.ini" as the recorder reads it: common::IniFile under
// config::Settings::CarregaIni, through a real file. The reader takes the bytes as UTF-8 when
// they are valid UTF-8 and as Windows-1252 otherwise, so each input is also loaded in its other
// encoding where it has one.
//
// Properties: the same text in UTF-8 and in Windows-1252 loads the same settings; loaded
// values are within their ranges; a save without changes leaves the file byte for byte; after
// changes, SalvaIni's file loads back with the changed values as the profile format gives
// them back (without surrounding blanks or one pair of quotes, line breaks as spaces) and
// every other value as it was.

#include "FuzzCheck.h"

#include "common/IniFile.h"
#include "common/MessageSink.h"
#include "config/Settings.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// A folder of its own for one input, removed afterwards. In memory where the system has a
// tmpfs, since every save syncs the file to disk.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* shm = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(shm)
                                               ? std::filesystem::path(shm)
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "audivane-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString file(const char* name) const { return QString::fromStdString((m_path / name).string()); }

private:
    std::filesystem::path m_path;
};

class RecordingSink : public common::MessageSink {
public:
    using MessageSink::showMessage;
    void showMessage(const QString& text, common::MessageKind, const QString&) override { messages << text; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QStringList messages;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A settings file loaded as the recorder loads it at start-up.
struct Loaded {
    explicit Loaded(const QString& path) : settings(path, sink, QStringLiteral(",")) {
        settings.CarregaIni();
    }
    RecordingSink sink;
    config::Settings settings;
};

// Everything CarregaIni sets, and the messages it showed.
struct Values {
    // Where valuesOf puts the values the test changes.
    static constexpr std::size_t Idioma = 2; // in integers
    static constexpr std::size_t Volume = 2; // in texts
    static constexpr std::size_t Guid = 4;   // in texts

    std::vector<int> integers;
    std::vector<QString> texts;
    quint32 corPico = 0;
    std::vector<config::Station> working;
    std::vector<config::Station> edited;
    QStringList messages;
    bool operator==(const Values&) const = default;
};

Values valuesOf(const Loaded& loaded) {
    const config::Settings& s = loaded.settings;
    return Values{{s.SomAtivo, s.ConfigAberta, s.iIdioma, s.iDiasGravar, s.iDiasGravarSalvar, s.iTempoGravar,
                   s.iTempoGravarSalvar, s.iTempoEspera1, s.iTempoEspera2, s.iTempoEspera3, s.ModoSpectrum,
                   s.iCorR, s.iCorG, s.iCorB, s.iLimite},
                  {s.sAutoGravar, s.sAutoGravarSalvar, s.sVolume, s.sVersao, s.sGuid},
                  s.CorPico,
                  s.cdsListaUrl.records(),
                  s.cdsListaUrlTemp.records(),
                  loaded.sink.messages};
}

// The text in Windows-1252; nullopt when a character has no place in it. Written from the
// code page's own table, apart from the reader's.
std::optional<QByteArray> windows1252(const QString& text) {
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i) {
            if (high[i] == u) {
                found = i;
            }
        }
        if (found < 0) {
            return std::nullopt;
        }
        bytes.append(char(0x80 + found));
    }
    return bytes;
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(bytes);
    return !utf8.hasError();
}

// A text value as the profile gives it back once written.
QString writtenAndRead(const QString& value) {
    common::IniFile profile{QString()}; // no file: an empty profile in memory
    profile.writeString(QStringLiteral("S"), QStringLiteral("k"), value);
    return profile.readString(QStringLiteral("S"), QStringLiteral("k"));
}

config::Station writtenAndRead(const config::Station& s) {
    return {writtenAndRead(s.Descricao), writtenAndRead(s.Caminho), writtenAndRead(s.Local),
            writtenAndRead(s.Backup),    writtenAndRead(s.Bitrate), writtenAndRead(s.Samplerate),
            writtenAndRead(s.Formato)};
}

void checkRanges(const Values& v, const config::Settings& s) {
    for (const int cor : {s.iCorR, s.iCorG, s.iCorB}) {
        FUZZ_CHECK(cor >= 0 && cor <= config::Settings::MaxCor);
    }
    FUZZ_CHECK(s.iLimite >= 0 && s.iLimite <= config::Settings::MaxLimite);
    FUZZ_CHECK(s.CorPico <= 0xFFFFFF);
    FUZZ_CHECK(s.sAutoGravarSalvar == s.sAutoGravar && s.iDiasGravarSalvar == s.iDiasGravar &&
               s.iTempoGravarSalvar == s.iTempoGravar);
    // A station that cannot be recorded as it stands stays out of the working list only.
    FUZZ_CHECK(v.working.size() <= v.edited.size());
    FUZZ_CHECK(v.working.size() <= std::size_t(config::Settings::MaxEstacoes));
    FUZZ_CHECK(v.messages.size() <= 1);
    if (const auto volume = s.posicaoVolume()) {
        FUZZ_CHECK(*volume >= 0 && *volume <= 100);
    }
}

} // namespace

// The loader logs each oddity of a damaged file; thousands of inputs a second would bury the
// fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("audivane.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ScratchFolder folder;

    const QString path = folder.file("Audivane.ini");
    writeFile(path, bytes);
    Loaded loaded(path);
    const Values values = valuesOf(loaded);
    checkRanges(values, loaded.settings);

    // The same text in the other encoding. A text whose Windows-1252 bytes are valid UTF-8
    // (other than plain ASCII) is read as UTF-8: that is the reader's rule, not a fault.
    const QString text = common::IniFile::decode(bytes);
    if (!text.startsWith(QChar(0xFEFF))) {
        const QString other = folder.file("other.ini");
        const QByteArray utf8 = text.toUtf8();
        if (utf8 != bytes) {
            writeFile(other, utf8);
            FUZZ_CHECK(valuesOf(Loaded(other)) == values);
        }
        const std::optional<QByteArray> ansi = windows1252(text);
        if (ansi && *ansi != bytes && (!isUtf8(*ansi) || *ansi == utf8)) {
            writeFile(other, *ansi);
            FUZZ_CHECK(valuesOf(Loaded(other)) == values);
        }
    }

    // A save without changes leaves the file as it is.
    FUZZ_CHECK(loaded.settings.SalvaIni());
    FUZZ_CHECK(readFile(path) == bytes);

    // Changed values are saved over the file and come back as the format keeps them; the
    // rest comes back as it was.
    config::Settings& s1 = loaded.settings;
    s1.iIdioma ^= 1;
    s1.sGuid += QStringLiteral("-1");
    s1.CorPico ^= 1;
    const int volume = (s1.posicaoVolume().value_or(50) + 1) % 101;
    s1.setPosicaoVolume(volume);
    std::vector<config::Station> expected = values.edited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        config::Station changed = expected[i];
        changed.Descricao += QStringLiteral(" +");
        s1.cdsListaUrlTemp.replace(qsizetype(i), changed);
        expected[i].Descricao = writtenAndRead(changed.Descricao);
    }
    if (expected.size() < std::size_t(config::Settings::MaxEstacoes)) {
        // Absolute folders: a relative one is made absolute on loading.
        const config::Station added{text.left(200),
                                    s1.sVersao,
                                    QStringLiteral("/") + s1.sGuid,
                                    QStringLiteral("/") + text.right(20),
                                    QStringLiteral("128"),
                                    QStringLiteral("44100"),
                                    QStringLiteral("MP3")};
        s1.cdsListaUrlTemp.append(added);
        expected.push_back(writtenAndRead(added));
    }
    FUZZ_CHECK(s1.SalvaIni());
    const QByteArray saved = readFile(path);

    Loaded again(path);
    const config::Settings& s2 = again.settings;
    Values expectedValues = values;
    expectedValues.integers[Values::Idioma] = s1.iIdioma;
    expectedValues.texts[Values::Guid] = writtenAndRead(s1.sGuid);
    expectedValues.texts[Values::Volume] = s2.sVolume; // compared as a slider position
    expectedValues.corPico = s1.CorPico;
    checkRanges(valuesOf(again), s2);
    expectedValues.working = valuesOf(again).working; // what is recordable: checkRanges
    expectedValues.edited = expected;
    expectedValues.messages.clear();
    FUZZ_CHECK(valuesOf(again) == expectedValues);
    FUZZ_CHECK(s2.posicaoVolume() == volume);

    // Nothing changed since that load: the file stays byte for byte.
    FUZZ_CHECK(again.settings.SalvaIni());
    FUZZ_CHECK(readFile(path) == saved);
    return 0;
}
