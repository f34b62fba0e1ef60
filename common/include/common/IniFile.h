#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace common {

// The profile (INI) file both programs read and the recorder writes.
//
// Reading: sections and keys are found ignoring letter case (the first occurrence wins);
// values lose the spaces around them and one pair of enclosing double or single quotes, and are
// returned whole (a long stream address must not be cut). Integers are decimal, or hexadecimal after "0x",
// "0X" or "$"; any other text reads as the caller's default. The file is UTF-8; a file that is not valid
// UTF-8 is read as Windows-1252. A file larger than MaxFileSize is not read.
//
// Writing: existing keys are rewritten in place, new keys go at the end of their section and
// new sections at the end of the file; every other line is kept. save() writes UTF-8 with
// CR LF line ends to a temporary file beside the file and renames it over the old one.
//
// Not thread-safe: one thread owns an IniFile.
class IniFile {
public:
    // A settings file holds a few hundred kilobytes at most; anything larger is damaged or not
    // a settings file, and reading it whole could exhaust the memory.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // Reads the file when it exists; a missing file gives an empty profile.
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }
    // False when the file existed but could not be read, or was larger than MaxFileSize;
    // save() then refuses to write over it.
    bool readOk() const { return m_readOk; }
    // Why the file was not read; empty when it was.
    const QString& readError() const { return m_readError; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;

    // CR and LF inside a value would start new lines (new keys) in the file; they are
    // written as spaces.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // Writes the whole profile; on failure (also when the file was not read) error gets
    // "Unable to write to " + path and the old file is left as it was.
    [[nodiscard]] bool save(QString* error = nullptr) const;

    // The bytes save() writes.
    QByteArray toBytes() const;

    // Parses an integer text as the profile reader does; nullopt when it is not a number.
    static std::optional<int> parseInteger(const QString& text);
    // Decodes file bytes: UTF-8 when valid (a leading byte-order mark is dropped), else Windows-1252.
    static QString decode(const QByteArray& bytes);

private:
    struct Line {
        QString text; // the line as read, or as last written
        QString key;  // empty for section headers and lines that hold no key
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Line> lines; // lines after the header; the header is rebuilt from name
        QString header;
        QHash<QString, qsizetype> keys; // folded key -> index of its first line
    };

    void parse(const QString& text);
    const Line* findLine(const QString& section, const QString& key) const;
    static QString fold(const QString& s) { return s.toCaseFolded(); }

    QString m_path;
    bool m_readOk = true;
    QString m_readError;
    std::vector<QString> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> index of its first occurrence
};

} // namespace common
