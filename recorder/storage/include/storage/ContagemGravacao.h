#pragma once

// The recording-time read-out: days and hours since recording started, counted across file
// rotations, restarting from 00:00:00 each time the count reaches 23:59:59.

#include <QDateTime>
#include <QString>
#include <QTime>

namespace storage {

struct LeituraContagem {
    QString dias;  // LDias: two characters
    QString tempo; // LTempo: "HH:mm:ss"
    // The wall clock reads 23:59:59 while recording and no day-rollover pass runs: the caller
    // runs a retention pass and calls viradaTerminada() when it has ended.
    bool executarVirada = false;
};

class ContagemGravacao {
public:
    // Recording starts: InicioContagem := now.
    void inicia(const QTime& agora);
    // A rotation of all files or of the selected station's file: the elapsed time joins the
    // base and counting goes on from now.
    void rotaciona(const QTime& agora);
    // Recording stops: the elapsed time joins the base (the next tick while not recording
    // resets everything).
    void para();

    // One tick of the 250 ms read-out timer.
    LeituraContagem tick(const QDateTime& agora, bool gravando);
    void viradaTerminada() { ViradaEmAndamento = false; }

    // Text of a duration: hours, minutes, seconds; whole days drop out.
    static QString TextoTempo(qint64 ms);
    static QString TextoDias(int dias);

    int diasGravando() const { return DiasGravando; }

private:
    QTime InicioContagem{0, 0};
    qint64 BaseContagem = 0;   // ms
    qint64 TempoDecorrido = 0; // ms
    int DiasGravando = 0;
    bool ViradaEmAndamento = false;
};

} // namespace storage
