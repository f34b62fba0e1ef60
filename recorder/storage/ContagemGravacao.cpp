/*
 * BaseContagem holds the time folded in by rotations and stops, TempoDecorrido holds the running
 * interval since InicioContagem, and tick rebuilds the text from both.
 */
#include "storage/ContagemGravacao.h"

#include "common/Text.h"

namespace storage {

namespace {
constexpr qint64 Dia = 86'400'000;
}

void ContagemGravacao::inicia(const QTime& agora) {
    InicioContagem = agora;
}

void ContagemGravacao::rotaciona(const QTime& agora) {
    BaseContagem += TempoDecorrido;
    TempoDecorrido = 0;
    InicioContagem = agora;
}

void ContagemGravacao::para() {
    BaseContagem += TempoDecorrido;
    TempoDecorrido = 0;
}

QString ContagemGravacao::TextoTempo(qint64 ms) {
    // Brings any value, negative ones too, into a single day: -1000 ms becomes 86 399 000 and
    // shows "23:59:59".
    ms = ((ms % Dia) + Dia) % Dia;
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ContagemGravacao::TextoDias(int dias) {
    // Left-filled to two characters; a longer number shows only its first two digits.
    return common::CompletaEsquerda(QString::number(dias), QLatin1Char('0'), 2);
}

LeituraContagem ContagemGravacao::tick(const QDateTime& agora, bool gravando) {
    LeituraContagem r;
    if (!gravando) {
        DiasGravando = 0;
        BaseContagem = 0;
        TempoDecorrido = 0;
        r.dias = TextoDias(0);
        r.tempo = TextoTempo(0);
        return r;
    }
    const QTime hora = agora.time();
    // Only the wall-clock time is used and the date is ignored. Started at 22:00, a tick at 00:00
    // gives -79 200 000 ms, plus one day 7 200 000, which shows "02:00:00".
    const qint64 desde = InicioContagem.msecsTo(hora);
    // Before the interval's start: midnight has passed since it began.
    TempoDecorrido = desde >= 0 ? desde : desde + Dia;
    QString t = TextoTempo(BaseContagem + TempoDecorrido);

    // ViradaEmAndamento stops later ticks in the same second, and any tick until viradaTerminada,
    // from asking for a second pass.
    if (hora.toString(QStringLiteral("HH:mm:ss")) == QLatin1String("23:59:59") && !ViradaEmAndamento) {
        ViradaEmAndamento = true;
        r.executarVirada = true;
    }
    // This is the count's own 23:59:59, not the wall clock's: a day is added and counting restarts
    // from this tick's time.
    if (t == QLatin1String("23:59:59")) {
        ++DiasGravando;
        InicioContagem = hora;
        BaseContagem = 0;
        TempoDecorrido = 0;
    }
    r.tempo = t;
    r.dias = TextoDias(DiasGravando);
    return r;
}

} // namespace storage
