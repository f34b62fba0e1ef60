/*
 * Reads a profile file into an ordered model of its lines and writes the model back with only the
 * changed lines altered. The constructor reads at most MaxFileSize + 1 bytes, decodes them, and
 * parse splits the text into a preamble and a list of sections. Each section keeps its raw lines
 * plus a hash from each folded key to its first line, and m_sectionIndex maps folded section names
 * to their first occurrence. Every read goes through findLine, so later duplicates are kept in the
 * file but never consulted. writeString edits the same model, toBytes rebuilds the text from it,
 * and save hands those bytes to writeWholeFile for an all-or-nothing replace.
 */
#include "common/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only spaces and tabs are stripped, not other whitespace: " a b\t" gives "a b".
QString trimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones map to the same C1 control code.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes the bytes to a new file beside path, flushes it to disk and renames it over path, so
// that a crash or a full disk leaves either the old file or the new one, never a part.
bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    // A symbolic link is resolved so that the rename replaces the file it points to rather than
    // the link; a dangling link gives an empty canonical path, which is refused below.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QByteArray finalName = QFile::encodeName(target);
    // mkstemp replaces the six X characters in place, so tempName then holds the real name used by
    // rename and unlink.
    QByteArray tempName = finalName + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return false;
    struct stat old {};
    // The new file takes the old file's permission bits (the file-type bits masked off) so that
    // replacing it does not change who may read it; a file that does not exist yet gets 0644.
    bool ok = ::stat(finalName.constData(), &old) == 0 ? ::fchmod(fd, old.st_mode & 07777) == 0
                                                       : ::fchmod(fd, 0644) == 0;
    qsizetype done = 0;
    // A write interrupted by a signal is retried; a zero or negative result ends the loop as a
    // failure.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    // The bytes are flushed before the rename so that the name never points at a file whose data
    // is not yet on disk.
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is never leaked.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tempName.constData(), finalName.constData()) == 0;
    // On any failure the temporary file is removed and the old file has not been touched.
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd =
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    // A failed directory sync is ignored: the new file is already in place by then.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// "a\r\nb" becomes "a  b", with two spaces, so the value stays on one line.
QString sanitizeValue(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

// A missing file leaves m_readOk true, so save() may create it.
IniFile::IniFile(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readOk = false;
        m_readError = file.errorString();
        return;
    }
    // One byte more than allowed tells a file that is too large, whatever its size says.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    // A file of exactly 4 MiB reads 4194304 bytes and is accepted; one byte more is refused.
    if (bytes.size() > MaxFileSize) {
        m_readOk = false;
        m_readError = QStringLiteral("the file is larger than %1 MiB, too large for a settings file")
                          .arg(MaxFileSize / (1024 * 1024));
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        m_readOk = false;
        m_readError = file.errorString();
        return;
    }
    parse(decode(bytes));
}

// The stateless decoder takes the whole buffer at once, and a single invalid sequence anywhere
// sends the whole text to the fallback below.
QString IniFile::decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // In the fallback each byte becomes the code point of the same number, e.g. 0xE9 gives U+00E9,
    // except 0x80 to 0x9F, which go through the table.
    text.clear();
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<uchar>(ch);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

void IniFile::parse(const QString& text) {
    // Splitting on LF leaves an empty last piece after a final newline, which is dropped: "a\n"
    // gives one line, not two. The CR of a CR LF end is cut per line below.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& raw : lines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString trimmed = trimBlanks(raw);
        // The header keeps the raw line as written; text after the first ']' is ignored, so "[
        // Main ] ;x" names the section "Main".
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.indexOf(QLatin1Char(']')) > 0) {
            Section s;
            s.name = trimBlanks(QStringView(trimmed).mid(1, trimmed.indexOf(QLatin1Char(']')) - 1));
            s.header = raw;
            const QString folded = fold(s.name);
            if (!m_sectionIndex.contains(folded))
                m_sectionIndex.insert(folded, qsizetype(m_sections.size()));
            m_sections.push_back(std::move(s));
            continue;
        }
        Line line{raw, QString(), QString()};
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // A line starting with ';' is a comment even when it holds '='. The key is the text before
        // the first '=', and the value is everything after it, left untrimmed until it is read.
        // "=x" has an empty key and counts as a line without one.
        if (eq >= 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            line.key = trimBlanks(QStringView(raw).left(eq));
            line.value = raw.mid(eq + 1);
        }
        // Lines before the first header, key lines included, are kept only as text and cannot be
        // read or written through.
        if (m_sections.empty()) {
            m_preamble.push_back(raw);
            continue;
        }
        Section& s = m_sections.back();
        if (!line.key.isEmpty()) {
            const QString folded = fold(line.key);
            if (!s.keys.contains(folded))
                s.keys.insert(folded, qsizetype(s.lines.size()));
        }
        s.lines.push_back(std::move(line));
    }
}

// The returned pointer points into the section's vector and is valid only until writeString next
// inserts a line into that section.
const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const {
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s == m_sectionIndex.constEnd())
        return nullptr;
    const Section& sec = m_sections[size_t(*s)];
    const auto k = sec.keys.constFind(fold(key));
    if (k == sec.keys.constEnd())
        return nullptr;
    return &sec.lines[size_t(*k)];
}

bool IniFile::hasSection(const QString& section) const {
    return m_sectionIndex.contains(fold(section));
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return findLine(section, key) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    // "  'abc'  " gives abc. Only one pair of quotes is removed, and only when the first and last
    // characters match: "''x''" gives 'x'.
    QString value = trimBlanks(line->value);
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// The sign is taken first, then the prefix, and every remaining character must be a digit of the
// base, so text such as "1 2" or "0x-5" is refused before toLongLong sees it.
std::optional<int> IniFile::parseInteger(const QString& text) {
    QString t = text;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        t.remove(0, 2);
        base = 16;
    } else if (t.startsWith(QLatin1Char('$'))) {
        t.remove(0, 1);
        base = 16;
    }
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hexLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(base == 16 && hexLetter))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 16) {
        // Eight hexadecimal digits fill the 32 bits, as colour values do.
        if (magnitude > 0xFFFFFFFFLL)
            return std::nullopt;
        // Negated in 32 bits, so that "-$80000000" wraps to itself instead of overflowing.
        const auto bits = static_cast<quint32>(magnitude);
        // "$FFFFFFFF" gives magnitude 4294967295, which becomes -1; "-$1" gives 0u - 1, also -1.
        return static_cast<qint32>(negative ? 0u - bits : bits);
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // "2147483648" is out of range and refused, while "-2147483648" is accepted.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    if (!hasKey(section, key))
        return defaultValue;
    // A value that is present but not a number, e.g. "12abc", gives defaultValue.
    return parseInteger(readString(section, key)).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString clean = sanitizeValue(value);
    const QString text = key + QLatin1Char('=') + clean;
    const QString foldedSection = fold(section);
    auto s = m_sectionIndex.constFind(foldedSection);
    // A new section is added at the end of the file, with its header built from the name as the
    // caller spells it.
    if (s == m_sectionIndex.constEnd()) {
        Section sec;
        sec.name = section;
        sec.header = QLatin1Char('[') + section + QLatin1Char(']');
        m_sectionIndex.insert(foldedSection, qsizetype(m_sections.size()));
        m_sections.push_back(std::move(sec));
        // The lookup is repeated because s was the end iterator before the insertion.
        s = m_sectionIndex.constFind(foldedSection);
    }
    Section& sec = m_sections[size_t(*s)];
    const QString foldedKey = fold(key);
    const auto k = sec.keys.constFind(foldedKey);
    if (k != sec.keys.constEnd()) {
        // Rewritten in place under the name the file already spells it with.
        Line& line = sec.lines[size_t(*k)];
        line.text = line.key + QLatin1Char('=') + clean;
        line.value = clean;
        return;
    }
    // After the section's last key, so that blank lines and comments before the next
    // section stay where they are.
    qsizetype at = qsizetype(sec.lines.size());
    while (at > 0 && sec.lines[size_t(at - 1)].key.isEmpty())
        --at;
    if (at < qsizetype(sec.lines.size())) {
        for (auto it = sec.keys.begin(); it != sec.keys.end(); ++it) {
            if (*it >= at)
                ++*it;
        }
    }
    sec.lines.insert(sec.lines.begin() + at, Line{text, key, clean});
    sec.keys.insert(foldedKey, at);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

// CR LF ends every line, the last one included; headers are written as they were read, and the
// UTF-8 output has no byte-order mark.
QByteArray IniFile::toBytes() const {
    QString out;
    const QLatin1String eol("\r\n");
    for (const QString& line : m_preamble)
        out += line + eol;
    for (const Section& sec : m_sections) {
        out += sec.header + eol;
        for (const Line& line : sec.lines)
            out += line.text + eol;
    }
    return out.toUtf8();
}

bool IniFile::save(QString* error) const {
    const QFileInfo info(m_path);
    // A file marked read-only is not replaced behind its owner's back, nor one that was not
    // read: this profile does not hold what it holds.
    if (!m_readOk || (info.exists() && !info.isWritable()) || !writeWholeFile(m_path, toBytes())) {
        if (error)
            *error = QStringLiteral("Unable to write to ") + m_path;
        return false;
    }
    return true;
}

} // namespace common
