#pragma once

#include "config/ColorText.h"
#include "config/StationList.h"

#include <QLocale>
#include <QString>

#include <optional>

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

    // Creates the default file when there is none, then reads every value and fills both
    // station lists with the stored stations, in file order.
    void CarregaIni();
    // Writes every value and the edited station list. The file is written whole beside the
    // old one and renamed over it, so a failure leaves the old file intact; error then gets
    // "Unable to write to " + path. False with an empty error when the view refused an open
    // edit.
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
    int iCorR = 190;      // 0..255 like its slider
    int iCorG = 70;
    int iCorB = 100;
    int iLimite = 20;        // 0..24 like its slider
    quint32 CorPico = clRed; // "iCorPico", 0x00BBGGRR

    // "URL": the working list (fixed after start-up) and the edited list (what SalvaIni writes).
    StationList cdsListaUrl;
    StationList cdsListaUrlTemp;

private:
    void clampSliders();
    void writeValues(common::IniFile& ini) const;

    QString m_path;
    common::MessageSink& m_messages;
    QString m_decimalSeparator;
    SettingsView* m_view = nullptr;
};

} // namespace config
