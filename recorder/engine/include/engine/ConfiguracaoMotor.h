#pragma once

// What the engine takes from the settings, fixed for the life of the process (changes to
// stations, retention and automatic start take effect at the next start; the file length and
// copy mode are the start values of what Motor's setters change while it runs).

#include "engine/OperacoesArquivo.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// One record of the working station list.
struct Estacao {
    QString Descricao;
    QString Caminho;
    QString Local;
    QString Backup;
    QString Bitrate;
    QString Samplerate;
    QString Formato;
};

struct ConfiguracaoMotor {
    std::vector<Estacao> cdsListaUrl;          // the working list
    QString pastaPrograma;                     // where the "Encoders" folder is
    QString sAutoGravar = QStringLiteral("N"); // value in use
    // "S": a file whose station's stream already is what the station asks for is a copy of the
    // stream's frames (CopiaDireta.h); anything else encodes every file. The value at start;
    // see Motor::setCopiaDireta.
    QString sCopiaDireta = QStringLiteral("N");
    int iDiasGravar = 30;  // value in use
    int iTempoGravar = 10; // value to save; see Motor::setTempoGravar
    int iTempoEspera1 = 9;
    int iTempoEspera2 = 425;
    int iTempoEspera3 = 10;
    bool SomAtivo = true;
    bool ModoDiagnostico = false;
    std::int64_t limiteMemoriaKiB = 1'000'000;
    // Provisional files untouched this long at start-up get their final name.
    std::int64_t idadeRecuperacaoMs = 120'000;
    // Buffer wait: poll interval and limit, real milliseconds.
    int esperaBufferPassoMs = 10;
    int esperaBufferLimiteMs = 15'000;
    // Stations whose network steps (open, HLS attempt, buffer wait) run at the same time, at the
    // start, in the reconnection passes; one whose steps have lasted slowOpenMs (real) no
    // longer counts (0: it counts until it ends).
    int parallelOpens = 16;
    int slowOpenMs = 2'000;
};

// What the engine needs from the outside world besides the sound layer and the clock.
struct DependenciasMotor {
    std::function<bool()> ConectadoInternet;                 // any thread
    std::function<std::optional<std::int64_t>()> memoriaKiB; // engine thread
    // Error log entry: screen, user, description, process, error type.
    std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)>
        GravaLogErro;
    // Hands the memory freed by the closed files back to the system (worker, after each rotation
    // of all stations); may be empty.
    std::function<void()> devolveMemoria;
    // Makes one backup copy (on the backup copier's thread); empty: CopiaParaBackup. Tests put a
    // slow disk here.
    std::function<BackupResult(const QString& arquivo, const QString& pastaBackup,
                               const std::function<bool()>& interrompe)>
        copiaParaBackup;
};

} // namespace engine
