/*
 * Turns the loaded settings into what the engine runs with. engineConfiguration passes each
 * station of the working list through engineStation and copies the settings' values.
 * unrecordableStationWarnings then reads that built configuration, so it runs after
 * engineConfiguration and never on the settings themselves.
 */
#include "EngineConfiguration.h"

#include "config/StreamAddressKind.h"

namespace recorder {

engine::Estacao engineStation(const config::Station& station) {
    return engine::Estacao{
        .Descricao = station.Descricao.trimmed(),
        .Caminho = station.Caminho,
        .Local = station.Local.trimmed(),
        .Backup = station.Backup.trimmed(),
        .Bitrate = station.Bitrate.trimmed(),
        .Samplerate = station.Samplerate.trimmed(),
        .Formato = station.Formato.trimmed(),
    };
}

engine::ConfiguracaoMotor engineConfiguration(const config::Settings& settings, const StartOptions& start) {
    engine::ConfiguracaoMotor configuration;
    for (const config::Station& station : settings.cdsListaUrl.records()) {
        configuration.cdsListaUrl.push_back(engineStation(station));
    }
    configuration.pastaPrograma = start.pastaPrograma;
    // The conditional operator binds looser than ||, so the whole "headless or S" test picks the
    // branch: headless with settings "N" gives "S", while a window run with parameter "N" and
    // settings "S" keeps "S".
    configuration.sAutoGravar = start.headless || start.sParametroInicial == QLatin1String("S")
                                    ? QStringLiteral("S")
                                    : settings.sAutoGravar;
    configuration.iDiasGravar = settings.iDiasGravar;
    configuration.iTempoGravar = settings.iTempoGravarSalvar;
    configuration.iTempoEspera1 = settings.iTempoEspera1;
    configuration.iTempoEspera2 = settings.iTempoEspera2;
    configuration.iTempoEspera3 = settings.iTempoEspera3;
    // Only exactly 1 turns sound on; 0, 2 or -1 all leave it off.
    configuration.SomAtivo = settings.SomAtivo == 1;
    configuration.sCopiaDireta = settings.sCopiaDireta;
    return configuration;
}

QStringList unrecordableStationWarnings(const engine::ConfiguracaoMotor& configuration) {
    QStringList linhas;
    for (const engine::Estacao& e : configuration.cdsListaUrl) {
        if (config::isMmsAddress(e.Caminho))
            linhas << QStringLiteral("Atenção! A rádio ") + e.Descricao +
                          QStringLiteral(" tem o endereço MMS ") + e.Caminho +
                          QStringLiteral(", que não pode ser gravado (só http e https): ela ficará offline. "
                                         "Informe o endereço http ou https da streaming.");
    }
    // Empty when no station has an MMS address.
    return linhas;
}

} // namespace recorder
