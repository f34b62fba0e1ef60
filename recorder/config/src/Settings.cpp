/*
 * Loads and saves the program's ini file and keeps its values in public fields. CarregaIni creates
 * a default file when none exists and reads each key with a fallback. It clamps or checks doubtful
 * values and fills two station lists: every station as stored, and those fit to record this run.
 * It then records what values() would write. SalvaIni compares values() with that record and
 * writes only changed keys, over the file as it is on disk at that moment. An optional view and a
 * message sink are told of the loaded state.
 */
#include "config/Settings.h"

#include "common/IniFile.h"
#include "common/MessageSink.h"
#include "config/SettingsView.h"
#include "config/VolumeText.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace config {

namespace {
Q_LOGGING_CATEGORY(lcConfig, "audivane.config")

const QString System = QStringLiteral("System");
const QString Configuracao = QStringLiteral("Configuracao");
const QString Url = QStringLiteral("URL");

// Builds numbered station keys: key("sUrl", 3) gives "sUrl3".
QString key(const char* prefix, qsizetype i) {
    return QLatin1String(prefix) + QString::number(i);
}

// C0 and C1 control characters, NUL included: nothing an operator types into a path.
bool hasControlCharacter(const QString& text) {
    // Checked per UTF-16 unit, so tab, newline and DEL count as well.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
}
} // namespace

QString Settings::caminhoPadrao(const QString& programFolder) {
    return programFolder + QStringLiteral("/Audivane.ini");
}

// The program folder is the ini file's own folder, so relative station folders resolve beside the
// file.
Settings::Settings(QString iniPath, common::MessageSink& messages, QString decimalSeparator)
    : m_path(std::move(iniPath)), m_messages(messages), m_decimalSeparator(std::move(decimalSeparator)),
      m_pastaPrograma(QFileInfo(m_path).absolutePath()) {}

// Empty stays empty, so a station without a backup keeps none; under /p, "Gravacoes/../A" gives
// /p/A.
QString Settings::absoluteFolder(const QString& folder) const {
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    return QDir::cleanPath(QDir(m_pastaPrograma).absoluteFilePath(folder));
}

// Decides a station's use for this run only. A control character in the address or the folder
// drops the station. One in the backup only clears the backup. The stored list keeps every value
// as read.
std::optional<Station> Settings::recordable(qsizetype i, Station station) const {
    // Only the key is logged: the value itself could drive a terminal.
    for (const auto& [prefix, value] :
         {std::pair{"sUrl", &station.Caminho}, std::pair{"sLocal", &station.Local}}) {
        // Each pair holds the key prefix used in the log and the field being checked.
        if (hasControlCharacter(*value)) {
            qCWarning(lcConfig).noquote()
                << key(prefix, i) << "in" << m_path << "holds a control character: station" << i
                << "is not recorded this run";
            return std::nullopt;
        }
    }
    if (hasControlCharacter(station.Backup)) {
        qCWarning(lcConfig).noquote()
            << key("sBackup", i) << "in" << m_path << "holds a control character: station" << i
            << "is recorded without a backup copy this run";
        station.Backup.clear();
    }
    return station;
}

// Empty when sVolume does not read as a position.
std::optional<int> Settings::posicaoVolume() const {
    return PosicaoDoVolume(sVolume);
}

void Settings::setPosicaoVolume(int position) {
    sVolume = TextoDoVolume(position, m_decimalSeparator);
}

// Out-of-range values are pulled to the nearest bound: the colour channels to 0..MaxCor and the
// limit to 0..MaxLimite.
void Settings::clampSliders() {
    iCorR = std::clamp(iCorR, 0, MaxCor);
    iCorG = std::clamp(iCorG, 0, MaxCor);
    iCorB = std::clamp(iCorB, 0, MaxCor);
    iLimite = std::clamp(iLimite, 0, MaxLimite);
}

bool Settings::CriaIniPadrao(QString* error) {
    // An existing file is left untouched, whatever it holds.
    if (QFileInfo::exists(m_path))
        return true;
    common::IniFile ini(m_path);
    ini.writeInteger(System, QStringLiteral("iSom"), 1);
    ini.writeInteger(System, QStringLiteral("iConfOpen"), 0);
    ini.writeInteger(System, QStringLiteral("iIdioma"), 0);
    ini.writeString(Configuracao, QStringLiteral("sAutoGravar"), QStringLiteral("N"));
    ini.writeInteger(Configuracao, QStringLiteral("iDiasGravar"), 30);
    ini.writeInteger(Configuracao, QStringLiteral("iTempoGravar"), 10);
    // With the regional separator, so that the volume reads back wherever the file is made.
    ini.writeString(Configuracao, QStringLiteral("sVolume"), TextoDoVolume(50, m_decimalSeparator));
    ini.writeInteger(Configuracao, QStringLiteral("iTempoEspera1"), 9);
    ini.writeInteger(Configuracao, QStringLiteral("iTempoEspera2"), 425);
    ini.writeInteger(Configuracao, QStringLiteral("iTempoEspera3"), 10);
    ini.writeInteger(Configuracao, QStringLiteral("iSpectrum"), 0);
    ini.writeInteger(Configuracao, QStringLiteral("iCorR"), 190);
    ini.writeInteger(Configuracao, QStringLiteral("iCorG"), 70);
    ini.writeInteger(Configuracao, QStringLiteral("iCorB"), 100);
    ini.writeInteger(Configuracao, QStringLiteral("iLimite"), 20);
    ini.writeString(Configuracao, QStringLiteral("iCorPico"), QStringLiteral("clRed"));
    ini.writeString(Configuracao, QStringLiteral("sCopiaDireta"), QStringLiteral("N"));
    ini.writeString(System, QStringLiteral("sVersao"), QString());
    ini.writeString(System, QStringLiteral("sGuid"), QString());
    ini.writeInteger(Url, QStringLiteral("noStreaming"), 0);
    return ini.save(error);
}

void Settings::CarregaIni() {
    if (!QFileInfo::exists(m_path)) {
        QString error;
        if (!CriaIniPadrao(&error))
            qCWarning(lcConfig).noquote() << error << "- starting with the default settings";
    }
    const common::IniFile ini(m_path);
    // An unreadable file still yields a full set of values, because each read carries a fallback.
    if (!ini.readOk())
        qCWarning(lcConfig).noquote() << "Cannot read" << m_path << "(" + ini.readError() + ")"
                                      << "- starting with the default settings";

    SomAtivo = ini.readInteger(System, QStringLiteral("iSom"), 1);
    ConfigAberta = ini.readInteger(System, QStringLiteral("iConfOpen"), 0);
    iIdioma = ini.readInteger(System, QStringLiteral("iIdioma"), 0);
    // A closed configuration area is shown as closed at once, when a view is attached.
    if (ConfigAberta == 0 && m_view)
        m_view->RetraiArea();

    sAutoGravar = ini.readString(Configuracao, QStringLiteral("sAutoGravar"), QStringLiteral("N"));
    iDiasGravar = ini.readInteger(Configuracao, QStringLiteral("iDiasGravar"), 30);
    // Zero or a negative value would keep no recordings; -5, for example, becomes 1.
    if (iDiasGravar < 1) {
        qCWarning(lcConfig).noquote() << "iDiasGravar" << iDiasGravar << "in" << m_path
                                      << "would delete every recording; recordings are kept 1 day";
        iDiasGravar = 1;
    }
    iTempoGravar = ini.readInteger(Configuracao, QStringLiteral("iTempoGravar"), 10);
    sVolume = ini.readString(Configuracao, QStringLiteral("sVolume"), QStringLiteral("0,5"));
    iTempoEspera1 = ini.readInteger(Configuracao, QStringLiteral("iTempoEspera1"), 9);
    iTempoEspera2 = ini.readInteger(Configuracao, QStringLiteral("iTempoEspera2"), 425);
    iTempoEspera3 = ini.readInteger(Configuracao, QStringLiteral("iTempoEspera3"), 10);
    ModoSpectrum = ini.readInteger(Configuracao, QStringLiteral("iSpectrum"), 0);
    sCopiaDireta = ini.readString(Configuracao, QStringLiteral("sCopiaDireta"), QStringLiteral("N"));
    iCorR = ini.readInteger(Configuracao, QStringLiteral("iCorR"), 190);
    iCorG = ini.readInteger(Configuracao, QStringLiteral("iCorG"), 70);
    iCorB = ini.readInteger(Configuracao, QStringLiteral("iCorB"), 100);
    iLimite = ini.readInteger(Configuracao, QStringLiteral("iLimite"), 20);
    // The sliders hold these ranges with or without a window.
    clampSliders();

    QString colorError;
    const std::optional<quint32> color = CorDoTexto(
        ini.readString(Configuracao, QStringLiteral("iCorPico"), QStringLiteral("clRed")), &colorError);
    // An invalid colour leaves CorPico as it was and only shows the message.
    if (color) {
        CorPico = *color;
        if (m_view)
            m_view->AplicaCorPico(CorPico);
    } else {
        m_messages.showMessage(colorError);
    }

    sVersao = ini.readString(System, QStringLiteral("sVersao"));
    sGuid = ini.readString(System, QStringLiteral("sGuid"));

    // values() writes these copies, not the live fields, so later edits to the live auto-record
    // fields alone do not reach the file.
    sAutoGravarSalvar = sAutoGravar;
    iDiasGravarSalvar = iDiasGravar;
    iTempoGravarSalvar = iTempoGravar;

    // Both lists are rebuilt from nothing on each load.
    cdsListaUrl.clear();
    cdsListaUrlTemp.clear();
    int count = ini.readInteger(Url, QStringLiteral("noStreaming"), 0);
    // Caps an oversized count. A negative count reads no stations, because the loop never runs.
    if (count > MaxEstacoes) {
        qCWarning(lcConfig).noquote() << "noStreaming" << count << "in" << m_path
                                      << "is not a station count; reading" << MaxEstacoes << "stations";
        count = MaxEstacoes;
    }
    for (int i = 0; i < count; ++i) {
        // Folders are made absolute here. The written record is taken from values() after the
        // load, so this form alone does not count as a change.
        const Station station{ini.readString(Url, key("sDescricao", i)),
                              ini.readString(Url, key("sUrl", i)),
                              absoluteFolder(ini.readString(Url, key("sLocal", i))),
                              absoluteFolder(ini.readString(Url, key("sBackup", i))),
                              ini.readString(Url, key("sBitrate", i)),
                              ini.readString(Url, key("sSamplerate", i)),
                              ini.readString(Url, key("sFormato", i))};
        if (const std::optional<Station> usable = recordable(i, station))
            cdsListaUrl.append(*usable);
        // Every station is kept here, including those dropped for this run, so a save writes them
        // back as read.
        cdsListaUrlTemp.append(station);
    }
    if (m_view)
        m_view->AtualizaStreamingSelecionado();

    // What the file holds now, in the writer's form: values the load only normalised (a
    // clamped slider, a point-separated volume) count as unchanged and stay as they are.
    m_written.clear();
    rememberWritten(values());
}

std::vector<Settings::Value> Settings::values() const {
    const auto text = [](int value) {
        return QString::number(value);
    };
    std::vector<Value> v{
        {System, QStringLiteral("iSom"), text(SomAtivo)},
        {System, QStringLiteral("iConfOpen"), text(ConfigAberta)},
        {System, QStringLiteral("iIdioma"), text(iIdioma)},
        {Configuracao, QStringLiteral("sAutoGravar"), sAutoGravarSalvar},
        {Configuracao, QStringLiteral("iDiasGravar"), text(iDiasGravarSalvar)},
        {Configuracao, QStringLiteral("iTempoGravar"), text(iTempoGravarSalvar)},
        // A text that never read as a number left the slider at 50; written with our separator.
        {Configuracao, QStringLiteral("sVolume"),
         TextoDoVolume(posicaoVolume().value_or(50), m_decimalSeparator)},
        {Configuracao, QStringLiteral("iTempoEspera1"), text(iTempoEspera1)},
        {Configuracao, QStringLiteral("iTempoEspera2"), text(iTempoEspera2)},
        {Configuracao, QStringLiteral("iTempoEspera3"), text(iTempoEspera3)},
        {Configuracao, QStringLiteral("iSpectrum"), text(ModoSpectrum)},
        {Configuracao, QStringLiteral("iCorR"), text(iCorR)},
        {Configuracao, QStringLiteral("iCorG"), text(iCorG)},
        {Configuracao, QStringLiteral("iCorB"), text(iCorB)},
        {Configuracao, QStringLiteral("iLimite"), text(iLimite)},
        {Configuracao, QStringLiteral("iCorPico"), TextoDaCor(CorPico)},
        {Configuracao, QStringLiteral("sCopiaDireta"), sCopiaDireta},
        {System, QStringLiteral("sVersao"), sVersao},
        {System, QStringLiteral("sGuid"), sGuid},
        {Url, QStringLiteral("noStreaming"), text(int(cdsListaUrlTemp.count()))},
    };
    // Keys of higher station numbers left by an earlier, longer list stay; readers stop at
    // "noStreaming".
    for (qsizetype i = 0; i < cdsListaUrlTemp.count(); ++i) {
        // Seven keys per station: station 2 writes sDescricao2 through sFormato2.
        const Station& s = cdsListaUrlTemp.at(i);
        v.push_back({Url, key("sDescricao", i), s.Descricao});
        v.push_back({Url, key("sUrl", i), s.Caminho});
        v.push_back({Url, key("sLocal", i), s.Local});
        v.push_back({Url, key("sBackup", i), s.Backup});
        v.push_back({Url, key("sBitrate", i), s.Bitrate});
        v.push_back({Url, key("sSamplerate", i), s.Samplerate});
        v.push_back({Url, key("sFormato", i), s.Formato});
    }
    return v;
}

void Settings::rememberWritten(const std::vector<Value>& written) {
    // insert replaces earlier text for the same id, so the map holds the latest written text per
    // key.
    for (const Value& v : written)
        m_written.insert(id(v), v.text);
}

bool Settings::SalvaIni(QString* error) {
    if (error)
        error->clear();
    // An edit the view cannot finish stops the save before any comparison, with the error text
    // left empty.
    if (m_view && !m_view->ConcluiEdicaoEstacao())
        return false;
    // Clamped again so that values set from code after loading are also saved in range.
    clampSliders();
    const std::vector<Value> now = values();
    std::vector<Value> changed;
    for (const Value& v : now) {
        const auto was = m_written.constFind(id(v));
        // A key that was never recorded, or was recorded with other text, counts as changed. An
        // iCorR of 300 clamped to 255 on load reads "255" on both sides, so it is not rewritten.
        if (was == m_written.constEnd() || *was != v.text)
            changed.push_back(v);
    }
    // With no change, the file is not opened at all.
    if (changed.empty())
        return true;

    // Over the file as it is now, not as it was loaded.
    common::IniFile ini(m_path);
    if (!ini.readOk()) {
        qCWarning(lcConfig).noquote()
            << "Cannot read" << m_path << "again before saving; it is left as it is";
        if (error)
            *error = QStringLiteral("Unable to write to ") + m_path;
        return false;
    }
    // If the file no longer exists, every value is written, not just the changed ones, so the new
    // file is complete.
    const bool gone = !QFileInfo::exists(m_path);
    const std::vector<Value>& written = gone ? now : changed;
    for (const Value& v : written)
        ini.writeString(v.section, v.key, v.text);
    // After a failed save the record stays as it was, so the same changes are tried again on the
    // next save.
    if (!ini.save(error))
        return false;
    // Records only what reached the file: the changed keys, or every value after a full rewrite.
    rememberWritten(written);
    return true;
}

} // namespace config
