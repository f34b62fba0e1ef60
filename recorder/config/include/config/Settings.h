#pragma once

#include "config/ColorText.h"
#include "config/StationList.h"

#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace common {
class IniFile;
class MessageSink;
} // namespace common

namespace config {

class SettingsView;

// The recorder's settings: every program-wide value of the settings file, the two station
// lists, and the reading and writing of the file. Owned by the main thread.
//
// "sAutoGravar", "iDiasGravar" and "iTempoGravar" are held twice: the value in use (what this
// run does) and the value to save (what the configuration group changes and SalvaIni writes).
class Settings {
public:
    static constexpr int MaxCor = 255;
    static constexpr int MaxLimite = 24;
    // More stations than this in "noStreaming" is a damaged file, not a station list.
    static constexpr int MaxEstacoes = 10000;

    // "<folder>/Audivane.ini"
    static QString caminhoPadrao(const QString& programFolder);

    // decimalSeparator is the one the volume text is written with (the regional one by default).
    Settings(QString iniPath, common::MessageSink& messages,
             QString decimalSeparator = QLocale::system().decimalPoint());

    // The window, or none; not owned.
    void setView(SettingsView* view) { m_view = view; }
    const QString& path() const { return m_path; }
    // The folder that relative recording and backup folders are taken from: the program's
    // folder. The player, installed beside the recorder, reads the same settings from its own
    // folder, so the two find the same recordings; and neither depends on the folder the
    // program was started from. Until set, the settings file's folder (the program's folder
    // when the file is where it belongs).
    void setPastaPrograma(const QString& folder) { m_pastaPrograma = folder; }

    // Creates the default file when there is none, then reads every value and fills both
    // station lists with the stored stations, in file order. A file larger than
    // common::IniFile::MaxFileSize is not read (the defaults apply). Each loaded value is kept
    // whole, with these exceptions, each logged:
    // - "iDiasGravar" below 1 is taken as 1 (0 or less would delete every recording);
    // - relative recording and backup folders are made absolute (see setPastaPrograma);
    // - a stream address or recording folder holding a control character (NUL included)
    //   keeps its station out of the working list: it is not recorded this run, and nothing
    //   is recorded into or deleted from a folder nobody meant. The edited list and the file
    //   keep it for the operator to correct. A backup folder holding one is dropped from the
    //   working list's station, which then records without a backup copy.
    void CarregaIni();
    // Writes the values and station keys that changed in memory since the load (or the last
    // save), each over the file as it is on disk now: keys the program did not change keep
    // what is there, also an administrator's edit made while the recorder ran. Nothing is
    // written when nothing changed; every key is written when the file is gone. The file is
    // written whole beside the old one and renamed over it, so a failure leaves the old file
    // intact; error then gets "Unable to write to " + path (also when the file on disk cannot
    // be read, since writing over it would lose what it holds). False with an empty error
    // when the view refused an open edit.
    [[nodiscard]] bool SalvaIni(QString* error = nullptr);
    // Writes the file with the default values when it does not exist; does nothing otherwise.
    [[nodiscard]] bool CriaIniPadrao(QString* error = nullptr);

    // The volume slider position from "sVolume"; nullopt when the text is not a number.
    std::optional<int> posicaoVolume() const;
    // Sets "sVolume" from a slider position.
    void setPosicaoVolume(int position);

    // "System"
    int SomAtivo = 1;     // "iSom"
    int ConfigAberta = 0; // "iConfOpen"
    int iIdioma = 0;
    QString sVersao;
    QString sGuid;

    // "Configuracao"
    QString sAutoGravar = QStringLiteral("N");
    QString sAutoGravarSalvar = QStringLiteral("N");
    int iDiasGravar = 30;
    int iDiasGravarSalvar = 30;
    int iTempoGravar = 10;
    int iTempoGravarSalvar = 10;
    QString sVolume = QStringLiteral("0,5");
    int iTempoEspera1 = 9;
    int iTempoEspera2 = 425;
    int iTempoEspera3 = 10;
    int ModoSpectrum = 0; // "iSpectrum"
    // "S": a station whose stream already is what it asks for (format, sample rate, bit rate)
    // is recorded by copying the stream's own frames, without a second encoding; anything else
    // ("N", the default) encodes every station. A single value, in use and to save: the
    // window's "Salvar" hands it to the running engine, which applies it from each station's
    // next file.
    QString sCopiaDireta = QStringLiteral("N");
    int iCorR = 190; // 0..255 like its slider
    int iCorG = 70;
    int iCorB = 100;
    int iLimite = 20;        // 0..24 like its slider
    quint32 CorPico = clRed; // "iCorPico", 0x00BBGGRR

    // "URL": the working list (fixed after start-up) and the edited list (what SalvaIni writes).
    StationList cdsListaUrl;
    StationList cdsListaUrlTemp;

private:
    // One key as SalvaIni writes it.
    struct Value {
        QString section;
        QString key;
        QString text;
    };
    void clampSliders();
    // Every key SalvaIni writes, in the writer's order.
    std::vector<Value> values() const;
    static QString id(const Value& v) { return v.section + QLatin1Char('/') + v.key; }
    void rememberWritten(const std::vector<Value>& written);
    QString absoluteFolder(const QString& folder) const;
    // The station as the working list takes it; nullopt when it cannot be recorded.
    std::optional<Station> recordable(qsizetype i, Station station) const;

    QString m_path;
    common::MessageSink& m_messages;
    QString m_decimalSeparator;
    QString m_pastaPrograma;
    SettingsView* m_view = nullptr;
    // Key (section/key) -> text as the file held it at the load or last save, in the writer's
    // form; a key whose text in memory differs has changed.
    QHash<QString, QString> m_written;
};

} // namespace config
