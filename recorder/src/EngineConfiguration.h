#pragma once

// From the settings as loaded to what the engine runs with: the one place a station of the
// settings becomes a station of the engine, and the settings' values the engine's values.

#include "config/Settings.h"
#include "config/Station.h"
#include "engine/ConfiguracaoMotor.h"

#include <QString>
#include <QStringList>

namespace recorder {

// What start-up adds to the settings.
struct StartOptions {
    QString pastaPrograma;                           // where the "Encoders" folder is
    QString sParametroInicial = QStringLiteral("N"); // "S": started to record (common::ParametroInicial)
    bool headless = false;                           // without a window: records, always
};

// A station of the working list as the engine takes it: every text trimmed of surrounding
// blanks, here and once, except the stream address, which is used as stored.
engine::Estacao engineStation(const config::Station& station);

// The engine's configuration: the working list's stations (engineStation) and the values in
// use, except iTempoGravar, whose value to save is the one the rotation timer reads. sAutoGravar
// is "S" when started headless or with sParametroInicial "S", the value in use otherwise.
engine::ConfiguracaoMotor engineConfiguration(const config::Settings& settings, const StartOptions& start);

// One start-up log line for each station the recorder cannot record because its address is an
// MMS one (the sound layer opens http and https): the station stays in the list, offline.
QStringList unrecordableStationWarnings(const engine::ConfiguracaoMotor& configuration);

} // namespace recorder
