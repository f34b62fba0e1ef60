/*
 * Reads version details embedded in an ELF executable and normalizes its file version.
 * readElfSection finds a named section through the section header table and the section-name
 * string table, checking every read against the file size. InfoVersaoArquivo expects that section
 * to hold NUL-separated text: a marker, then key/value pairs. It fills a FileInf from nine known
 * keys. VersaoPrograma applies this to the running executable and passes the file version through
 * VersaoNormalizada.
 */
#include "common/VersionInfo.h"

#include "common/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <optional>

namespace common {

namespace {

// Reads the named section of a little-endian ELF file (32 or 64 bit); nullopt when the file
// is not such a file or has no such section.
std::optional<QByteArray> readElfSection(QFile& file, const QByteArray& wanted) {
    const qint64 fileSize = file.size();
    const QByteArray ident = file.read(64);
    // Up to 64 bytes are read because a 32-bit ELF header is 52 bytes and a 64-bit one is 64.
    if (ident.size() < 52 || !ident.startsWith("\x7f"
                                               "ELF"))
        return std::nullopt;
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1 for
    // little-endian). Any other value is refused.
    const bool is64 = ident[4] == 2;
    if ((!is64 && ident[4] != 1) || ident[5] != 1 || (is64 && ident.size() < 64))
        return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(ident.constData());
    // The header offsets differ by class. These fields are the section header table offset, the
    // entry size, the entry count and the index of the section-name table.
    const quint64 shoff = is64 ? qFromLittleEndian<quint64>(h + 0x28) : qFromLittleEndian<quint32>(h + 0x20);
    const quint16 shentsize = qFromLittleEndian<quint16>(h + (is64 ? 0x3A : 0x2E));
    const quint16 shnum = qFromLittleEndian<quint16>(h + (is64 ? 0x3C : 0x30));
    const quint16 shstrndx = qFromLittleEndian<quint16>(h + (is64 ? 0x3E : 0x32));
    // An entry shorter than a standard section header would let the field reads in section() run
    // past that entry.
    const quint16 minEntry = is64 ? 64 : 40;
    // The table must fit inside the file. The product is computed in 64 bits and compared with the
    // space left after shoff, so neither side can overflow.
    if (shnum == 0 || shentsize < minEntry || shstrndx >= shnum || shoff >= quint64(fileSize) ||
        quint64(shnum) * shentsize > quint64(fileSize) - shoff)
        return std::nullopt;
    if (!file.seek(qint64(shoff)))
        return std::nullopt;
    const QByteArray table = file.read(qint64(shnum) * shentsize);
    if (table.size() != qint64(shnum) * shentsize)
        return std::nullopt;

    struct Section {
        quint32 name;
        quint64 offset;
        quint64 size;
    };
    // In each entry, name is an offset into the name table. Offset and size sit at 0x18 and 0x20
    // in 64-bit entries and at 0x10 and 0x14 in 32-bit ones.
    auto section = [&](int i) {
        const auto* s = reinterpret_cast<const uchar*>(table.constData()) + qsizetype(i) * shentsize;
        if (is64)
            return Section{qFromLittleEndian<quint32>(s), qFromLittleEndian<quint64>(s + 0x18),
                           qFromLittleEndian<quint64>(s + 0x20)};
        return Section{qFromLittleEndian<quint32>(s), qFromLittleEndian<quint32>(s + 0x10),
                       qFromLittleEndian<quint32>(s + 0x14)};
    };
    auto readRange = [&](quint64 offset, quint64 size) -> std::optional<QByteArray> {
        // Refuses ranges that go outside the file and any section larger than 16 MiB (1 << 24
        // bytes).
        if (offset > quint64(fileSize) || size > quint64(fileSize) - offset || size > (1u << 24))
            return std::nullopt;
        if (!file.seek(qint64(offset)))
            return std::nullopt;
        QByteArray data = file.read(qint64(size));
        if (data.size() != qint64(size))
            return std::nullopt;
        return data;
    };

    const Section names = section(shstrndx);
    const std::optional<QByteArray> nameTable = readRange(names.offset, names.size);
    if (!nameTable)
        return std::nullopt;
    for (int i = 0; i < shnum; ++i) {
        const Section s = section(i);
        // Names whose offset lies outside the name table are skipped.
        if (s.name >= quint64(nameTable->size()))
            continue;
        const char* name = nameTable->constData() + s.name;
        // qstrnlen stops at the end of the table. The length must equal wanted's before the bytes
        // are compared, so a longer name that begins with wanted does not match.
        if (qsizetype(qstrnlen(name, size_t(nameTable->size() - s.name))) == wanted.size() && wanted == name)
            return readRange(s.offset, s.size);
    }
    return std::nullopt;
}

} // namespace

void InfoVersaoArquivo(const QString& path, FileInf& info, MessageSink& messages) {
    // A missing file is reported through the sink. Every other failure returns silently and leaves
    // info as it was.
    if (!QFileInfo(path).isFile()) {
        messages.showMessage(QStringLiteral("Arquivo não encontrado"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<QByteArray> record = readElfSection(file, QByteArray(VersionSectionName));
    if (!record)
        return;
    // For example, the parts <marker>, "FileVersion", "2026.1.0.5" put the key at index 1 and its
    // value at index 2.
    const QList<QByteArray> parts = record->split('\0');
    if (parts.isEmpty() || parts.first() != VersionRecordMarker)
        return;

    FileInf read;
    // fields and keys are parallel arrays: keys[k] fills *fields[k].
    QString* const fields[] = {&read.Empresa,     &read.Descricao,     &read.VersaoArquivo,
                               &read.NomeInterno, &read.Copyrigh,      &read.NomeOriginal,
                               &read.Produto,     &read.VersaoProduto, &read.Comentarios};
    static const char* const keys[] = {"CompanyName",  "FileDescription", "FileVersion",
                                       "InternalName", "LegalCopyright",  "OriginalFilename",
                                       "ProductName",  "ProductVersion",  "Comments"};
    for (int k = 0; k < 9; ++k) {
        // Keys sit at the odd indices 1, 3, 5 and so on, each followed by its value. The first
        // match wins, and a key in the last slot with no value after it is ignored.
        for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
            if (parts[i] == keys[k]) {
                *fields[k] = QString::fromUtf8(parts[i + 1]);
                break;
            }
        }
    }
    // info is assigned only after the full parse, so it is untouched on every early return.
    info = read;
}

QString VersaoNormalizada(const QString& fileVersion) {
    const QString& v = fileVersion;
    // B runs from the sixth character up to the next "."; C and D follow the first ".B."
    const QString fromSixth = v.mid(5);
    const QString b = fromSixth.left(
        fromSixth.indexOf(QLatin1Char('.')) < 0 ? fromSixth.size() : fromSixth.indexOf(QLatin1Char('.')));
    QString c;
    QString d;
    const qsizetype at = v.indexOf(QLatin1Char('.') + b + QLatin1Char('.'));
    if (at >= 0) {
        const QStringList rest = v.mid(at + b.size() + 2).split(QLatin1Char('.'));
        c = rest.value(0);
        d = rest.value(1);
    }
    return v.left(4) + QLatin1Char('.') + CompletaEsquerda(b, QLatin1Char('0'), 2) + QLatin1Char('.') +
           CompletaEsquerda(c, QLatin1Char('0'), 2) + QLatin1Char('.') + d;
}

QString VersaoPrograma(MessageSink& messages) {
    FileInf info;
    // /proc/self/exe resolves to the running program's file.
    InfoVersaoArquivo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), info, messages);
    return VersaoNormalizada(info.VersaoArquivo);
}

} // namespace common
