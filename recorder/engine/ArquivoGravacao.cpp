/*
 * Builds and reads recording file names: a timestamp of day, month, two-digit year, hour and
 * minute, the extension looked up from the recording format table, a provisional name given -2,
 * -3, ... until no file has it, and a final name joining start and end stamps with the letter a.
 * Stamps and names are read back through common::readRecordingName and readRecordingStamp.
 */
#include "engine/ArquivoGravacao.h"

#include "storage/Clock.h"

#include "common/RecordingName.h"
#include "common/Text.h"

#include <QDir>
#include <QFileInfo>

namespace engine {

namespace {
QString doisDigitos(int n) {
    return common::CompletaEsquerda(QString::number(n), QLatin1Char('0'), 2);
}
} // namespace

QString DataHoraArquivo(const QDateTime& momento) {
    const QDate d = momento.date();
    const QTime t = momento.time();
    const int ano = d.year();
    // The last two digits of a four-digit year, otherwise the whole year number.
    const QString textoAno = (ano >= 1000 && ano <= 9999)
                                 ? doisDigitos(ano % 100)
                                 : QString::number(ano).rightJustified(2, QLatin1Char('0'));
    return doisDigitos(d.day()) + doisDigitos(d.month()) + textoAno + doisDigitos(t.hour()) +
           doisDigitos(t.minute());
}

QString DataHoraArquivo(const storage::Clock& relogio) {
    return DataHoraArquivo(relogio.now());
}

QString ExtensaoFormato(const QString& formato) {
    for (const common::RecordingFormatInfo& f : common::recordingFormats())
        if (formato == QLatin1String(f.setting))
            return QString::fromLatin1(f.extension);
    return {};
}

QString PastaSemSeparador(const QString& pasta) {
    QString p = pasta;
    // Every trailing slash goes: "x//" becomes "x", and "/" becomes empty, so the joined name
    // still begins with "/".
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString MontaNomeArquivo(const QString& pasta, const QString& stamp, const QString& formato) {
    return PastaSemSeparador(pasta) + QLatin1Char('/') + stamp + ExtensaoFormato(formato);
}

QString NomeProvisorioLivre(const QString& pasta, const QString& stamp, const QString& formato) {
    QString f = MontaNomeArquivo(pasta, stamp, formato);
    // Tries the plain stamp, then stamp-2, stamp-3, ... and returns the first name no file has.
    for (int n = 2; QFileInfo::exists(f); ++n)
        f = MontaNomeArquivo(pasta, stamp + QLatin1Char('-') + QString::number(n), formato);
    return f;
}

QString NomeFinalArquivo(const QString& pasta, const QString& arquivo, const QString& inicio,
                         const QString& fim) {
    const QString nome = QFileInfo(arquivo).fileName();
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    // The extension runs from the last dot, dot included; a name with no dot gives none.
    const QString extensao = ponto >= 0 ? nome.mid(ponto) : QString();
    return PastaSemSeparador(pasta) + QLatin1Char('/') + inicio + QLatin1Char('a') + fim + extensao;
}

QString StampProvisorio(const QString& nomeArquivo) {
    const auto nome = common::readRecordingName(nomeArquivo);
    // Empty when the name does not parse or is already final.
    return nome && !nome->isFinal() ? nome->startStamp : QString();
}

std::optional<QDateTime> LeStamp(const QString& stamp) {
    const auto s = common::readRecordingStamp(stamp);
    if (!s)
        return std::nullopt;
    // The stamp comes back as local time; an unreadable stamp gives nullopt.
    return s->local();
}

} // namespace engine
