#include "engine/ArquivoGravacao.h"

#include "storage/Clock.h"

#include "common/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
    if (formato == QLatin1String("MP3"))
        return QStringLiteral(".mp3");
    if (formato == QLatin1String("AAC"))
        return QStringLiteral(".m4a");
    if (formato == QLatin1String("OGG"))
        return QStringLiteral(".ogg");
    if (formato == QLatin1String("OPUS"))
        return QStringLiteral(".opus");
    return {};
}

QString PastaSemSeparador(const QString& pasta) {
    QString p = pasta;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString MontaNomeArquivo(const QString& pasta, const QString& stamp, const QString& formato) {
    return PastaSemSeparador(pasta) + QLatin1Char('/') + stamp + ExtensaoFormato(formato);
}

QString NomeProvisorioLivre(const QString& pasta, const QString& stamp, const QString& formato) {
    QString f = MontaNomeArquivo(pasta, stamp, formato);
    for (int n = 2; QFileInfo::exists(f); ++n)
        f = MontaNomeArquivo(pasta, stamp + QLatin1Char('-') + QString::number(n), formato);
    return f;
}

QString NomeFinalArquivo(const QString& pasta, const QString& arquivo, const QString& inicio,
                         const QString& fim) {
    const QString nome = QFileInfo(arquivo).fileName();
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    const QString extensao = ponto >= 0 ? nome.mid(ponto) : QString();
    return PastaSemSeparador(pasta) + QLatin1Char('/') + inicio + QLatin1Char('a') + fim + extensao;
}

QString StampProvisorio(const QString& nomeArquivo) {
    static const QRegularExpression re(QStringLiteral("^([0-9]{10})(-[0-9]+)?(\\.[A-Za-z0-9]+)?$"));
    const auto m = re.match(nomeArquivo);
    if (!m.hasMatch() || !LeStamp(m.captured(1)))
        return {};
    return m.captured(1);
}

std::optional<QDateTime> LeStamp(const QString& stamp) {
    if (stamp.size() != 10)
        return std::nullopt;
    bool ok[5];
    const int dia = stamp.mid(0, 2).toInt(&ok[0]);
    const int mes = stamp.mid(2, 2).toInt(&ok[1]);
    const int ano = stamp.mid(4, 2).toInt(&ok[2]);
    const int hora = stamp.mid(6, 2).toInt(&ok[3]);
    const int minuto = stamp.mid(8, 2).toInt(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    const QDate d(2000 + ano, mes, dia);
    const QTime t(hora, minuto);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

} // namespace engine
