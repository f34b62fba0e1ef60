/*
 * Tests RecordingLookup and its free helpers against folders of empty files, so only the file
 * names matter. Names hold a ddMMyyHHmm start stamp, the letter a, and an end stamp. findForPlay
 * picks the file covering a chosen day and minute and sets ArquivoAtual, BaseContador and the
 * start offset. findNext picks the file that continues playback. counterText turns a play position
 * into wall-clock text. parseRecordingName, dateKey, maskMatches and listFiles are checked on
 * their own.
 */
#include "RecordingLookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace player {
namespace {

const QDate kDay(2012, 1, 11);

// Milliseconds since midnight. For example, at(8, 30) is 510 * kMsPerMinute.
int at(int hour, int minute) {
    return (hour * 60 + minute) * kMsPerMinute;
}

// A station folder holding empty files of the given names.
class Folder {
public:
    // Each file is created empty by opening it for writing, and it closes when f goes out of
    // scope. The whole folder is removed with the Folder.
    explicit Folder(const QStringList& names) {
        for (const QString& n : names) {
            QFile f(dir.filePath(n));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << n.toStdString();
        }
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// offsetMinutes is the expected startPositionMs in minutes. baseMs is the expected BaseContador,
// which is the start stamp of the file found.
struct PlayCase {
    const char* what;
    QStringList files;
    int hour;
    int minute;
    const char* expected; // empty: not found
    int offsetMinutes;
    int baseMs;
};

// Worked cases: 09:15 in an 08:00 to 10:00 file starts 75 minutes in. At 08:30 the file ending at
// 08:30 wins over the one starting then. At 23:55, a file from 23:50 to 00:20 of the next day
// starts 5 minutes in with base 23:50. At 23:52, a file starting at 23:55 starts at its beginning
// with base 23:55. Names that parse, such as -2, are found even though copies and other formats
// are not.
TEST(RecordingLookup, PlayCommandFindsTheFileAndStartMinute) {
    const PlayCase cases[] = {
        {"covering file", {"1101120800a1101120830.mp3"}, 8, 17, "1101120800a1101120830.mp3", 17, at(8, 0)},
        {"boundary minute: the earlier file, ends inclusive",
         {"1101120830a1101120900.mp3", "1101120800a1101120830.mp3"},
         8,
         30,
         "1101120800a1101120830.mp3",
         30,
         at(8, 0)},
        {"start minute inclusive",
         {"1101120800a1101120830.mp3"},
         8,
         0,
         "1101120800a1101120830.mp3",
         0,
         at(8, 0)},
        {"midnight rule: previous day's file, 14 minutes in",
         {"1101120020a1101120050.mp3", "1001122350a1101120020.mp3"},
         0,
         5,
         "1001122350a1101120020.mp3",
         14,
         at(23, 50)},
        {"00:11 is past the midnight rule",
         {"1101120020a1101120050.mp3", "1001122350a1101120020.mp3"},
         0,
         11,
         "",
         0,
         0},
        {"23:55 rule: file ending the next day",
         {"1101122350a1201120020.mp3"},
         23,
         55,
         "1101122350a1201120020.mp3",
         5,
         at(23, 50)},
        {"23:50 rule taking a later file starts it at its beginning",
         {"1101122355a1201120005.mp3"},
         23,
         52,
         "1101122355a1201120005.mp3",
         0,
         at(23, 55)},
        {"provisional names and other formats are never found",
         {"1101120800.mp3", "1101120800a1101120830.m4a", "1101120800a1101120830.ogg",
          "1101120800a1101120830.opus"},
         8,
         17,
         "",
         0,
         0},
        {"another day's file is not found", {"1201120800a1201120830.mp3"}, 8, 17, "", 0, 0},
        {"a stray name with no valid time is passed over",
         {"1101129900a1101129930.mp3", "110112a110112.mp3", "1101120800a1101120830.mp3"},
         8,
         17,
         "1101120800a1101120830.mp3",
         17,
         at(8, 0)},
        {"a copy's name fitting the mask is passed over",
         {"1101120800a1101120830 (1).mp3", "1101120800a1101120830.mp3.mp3", "1101120800a1101120830.mp3"},
         8,
         17,
         "1101120800a1101120830.mp3",
         17,
         at(8, 0)},
        {"a numbered name (the plain one was taken) is found by its stamps",
         {"1101120800a1101120830-2.mp3"},
         8,
         17,
         "1101120800a1101120830-2.mp3",
         17,
         at(8, 0)},
        {"letter case of the extension does not matter",
         {"1101120800a1101120830.MP3"},
         8,
         17,
         "1101120800a1101120830.MP3",
         17,
         at(8, 0)},
        {"hidden names are skipped", {".1101120800a1101120830.mp3"}, 8, 17, "", 0, 0},
        {"files longer than an hour start at the right minute",
         {"1101120800a1101121000.mp3"},
         9,
         15,
         "1101120800a1101121000.mp3",
         75,
         at(8, 0)},
        {"first by name wins among overlapping files",
         {"1101120805a1101120835.mp3", "1101120800a1101120830.mp3"},
         8,
         10,
         "1101120800a1101120830.mp3",
         10,
         at(8, 0)},
    };
    // Each case gets a new folder and a new lookup. A miss must leave ArquivoAtual empty and no
    // pending play, and a hit must leave neither flag set.
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder(c.files);
        RecordingLookup lookup;
        const auto result = lookup.findForPlay(folder.path(), kDay, c.hour, c.minute);
        if (QString::fromUtf8(c.expected).isEmpty()) {
            EXPECT_EQ(result, RecordingLookup::PlayResult::NotFound);
            EXPECT_TRUE(lookup.ArquivoAtual.isEmpty());
            EXPECT_FALSE(lookup.PlayPendente) << "no start position may wait for a later file";
            continue;
        }
        ASSERT_EQ(result, RecordingLookup::PlayResult::Found);
        EXPECT_EQ(lookup.ArquivoAtual, QString::fromUtf8(c.expected));
        EXPECT_EQ(lookup.path(folder.path()), QDir(folder.path()).filePath(QString::fromUtf8(c.expected)));
        EXPECT_EQ(lookup.startPositionMs(c.hour, c.minute), std::int64_t{c.offsetMinutes} * kMsPerMinute);
        EXPECT_EQ(lookup.BaseContador, c.baseMs);
        EXPECT_FALSE(lookup.PlayPendente);
        EXPECT_FALSE(lookup.ViradaDia);
    }
}

// An empty path, a path that does not exist, and a path naming a regular file instead of a
// directory all count as a missing folder.
TEST(RecordingLookup, MissingOrEmptyFolderIsReported) {
    RecordingLookup lookup;
    EXPECT_EQ(lookup.findForPlay(QString(), kDay, 8, 0), RecordingLookup::PlayResult::FolderMissing);
    EXPECT_EQ(lookup.findForPlay(QStringLiteral("/no/such/folder/here"), kDay, 8, 0),
              RecordingLookup::PlayResult::FolderMissing);
    Folder folder({"1101120800a1101120830.mp3"});
    EXPECT_EQ(lookup.findForPlay(folder.path() + QStringLiteral("/1101120800a1101120830.mp3"), kDay, 8, 0),
              RecordingLookup::PlayResult::FolderMissing);
}

// ended must parse as a recording name, because its stamps decide where playback begins.
struct NextCase {
    const char* what;
    QStringList files;
    const char* ended;    // the file that has just finished
    const char* expected; // empty: none
    int baseMs;           // the counter base once the next file starts
};

// Each case first plays the ended file from its own start minute, so it is found at offset 0.
// findNext then gets an elapsed time of the file's duration plus 400 ms, just past its end. For
// example, after 08:00 to 08:30 the next file begins at 08:30 and starts at 0 with base at(8, 30).
// A gap moves the base to the later file's start, and a file crossing midnight is not followed.
TEST(RecordingLookup, ContinuationTakesTheFirstFileFromTheEndTime) {
    const NextCase cases[] = {
        {"next file begins where the last ended",
         {"1101120800a1101120830.mp3", "1101120830a1101120900.mp3", "1101120900a1101120930.mp3"},
         "1101120800a1101120830.mp3",
         "1101120830a1101120900.mp3",
         at(8, 30)},
        {"a gap: the later file starts at its beginning",
         {"1101120800a1101120830.mp3", "1101120845a1101120900.mp3"},
         "1101120800a1101120830.mp3",
         "1101120845a1101120900.mp3",
         at(8, 45)},
        {"the last file of the day has no follower",
         {"1101120800a1101120830.mp3"},
         "1101120800a1101120830.mp3",
         "",
         0},
        {"a file running past midnight is not continued into",
         {"1101122320a1101122350.mp3", "1101122350a1201120020.mp3"},
         "1101122320a1101122350.mp3",
         "",
         0},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder(c.files);
        RecordingLookup lookup;
        const QString ended = QString::fromUtf8(c.ended);
        const auto times = parseRecordingName(ended);
        ASSERT_TRUE(times);
        // For an 08:00 start, startMs / 3600000 gives hour 8 and startMs / 60000 % 60 gives minute
        // 0.
        ASSERT_EQ(
            lookup.findForPlay(folder.path(), kDay, times->startMs / 3600000, times->startMs / 60000 % 60),
            RecordingLookup::PlayResult::Found);
        ASSERT_EQ(lookup.ArquivoAtual, ended);
        ASSERT_EQ(lookup.startPositionMs(times->startMs / 3600000, times->startMs / 60000 % 60), 0);
        const std::int64_t duration = times->endMs - times->startMs;
        const QString next = lookup.findNext(folder.path(), kDay, duration + 400);
        if (QString::fromUtf8(c.expected).isEmpty()) {
            EXPECT_TRUE(next.isEmpty());
            continue;
        }
        EXPECT_EQ(next, QDir(folder.path()).filePath(QString::fromUtf8(c.expected)));
        // After findNext the start offset is 0 whatever the hour and minute passed in, so the next
        // file plays from its beginning.
        EXPECT_EQ(lookup.startPositionMs(0, 0), 0);
        EXPECT_EQ(lookup.BaseContador, c.baseMs);
    }
}

// The text is the base plus the position, rounded to the nearest second with halves going up. For
// example, 17 min + 1499 ms gives 08:17:01 and + 1500 ms gives 08:17:02. A base of 23:50 plus 14
// minutes wraps past midnight to 00:04:00.
TEST(RecordingLookup, CounterShowsTheWallClockOfWhatIsHeard) {
    RecordingLookup lookup;
    lookup.BaseContador = at(8, 0);
    EXPECT_EQ(lookup.counterText(0), QStringLiteral("08:00:00"));
    EXPECT_EQ(lookup.counterText(17 * kMsPerMinute + 1499), QStringLiteral("08:17:01"));
    EXPECT_EQ(lookup.counterText(17 * kMsPerMinute + 1500), QStringLiteral("08:17:02"));
    lookup.BaseContador = at(23, 50);
    EXPECT_EQ(lookup.counterText(14 * kMsPerMinute), QStringLiteral("00:04:00"));
}

// endMs is only a time of day, so a file ending the next day has an endMs of at(0, 20), smaller
// than its start. Accepted names use mp3, m4a, ogg or opus in any letter case, optionally with a
// -N suffix such as -2 or -17. Hour 24, minute 60, non-digits, a short stamp, day 32, a -1 suffix,
// no stamp pair, other extensions, copies and .part names are all rejected.
TEST(RecordingLookup, NamesParseOnlyWithValidTimes) {
    const auto ok = parseRecordingName(QStringLiteral("1101122350a1201120020.mp3"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->startMs, at(23, 50));
    EXPECT_EQ(ok->endMs, at(0, 20));
    // Every closed name the recorder makes, of every format, numbered after a collision too.
    for (const char* good :
         {"1101120800a1101120830.mp3", "1101120800a1101120830.m4a", "1101120800a1101120830.ogg",
          "1101120800a1101120830.opus", "1101120800a1101120830-2.mp3", "1101120800a1101120830-17.ogg",
          "1101120800a1101120830.MP3"}) {
        const auto times = parseRecordingName(QString::fromUtf8(good));
        ASSERT_TRUE(times) << good;
        EXPECT_EQ(times->startMs, at(8, 0)) << good;
        EXPECT_EQ(times->endMs, at(8, 30)) << good;
    }
    for (const char* bad :
         {"1101122460a1201120020.mp3", "1101122400a1201120020.mp3", "1101122350a120112002",
          "11011223x0a1201120020.mp3", "1101120800.mp3", "1101120800-2.mp3", "1101120800a1101120830",
          "1101120800a1101120830.wav", "1101120800a1101120830 (1).mp3", "1101120800a1101120830.mp3.part",
          "110112080a1101120830.mp3", "3201120800a3201120830.mp3", "1101120800a1101120830-1.mp3",
          "backup.mp3"}) {
        EXPECT_FALSE(parseRecordingName(QString::fromUtf8(bad))) << bad;
    }
    // The date key is day, month and two-digit year, which matches the first six digits of each
    // stamp.
    EXPECT_EQ(dateKey(QDate(2012, 1, 11)), QStringLiteral("110112"));
    EXPECT_EQ(dateKey(QDate(2009, 12, 31)), QStringLiteral("311209"));
}

// * matches any run of characters, including none, and ? matches exactly one. Case is ignored and
// an empty mask matches nothing. 110112a110112.mp3 fits the day mask, so only parsing removes it,
// as the stray-name play case shows.
TEST(RecordingLookup, MasksMatchLikeTheFileSystemsWildcards) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } const cases[] = {
        {"110112*a110112*.mp3", "1101120800a1101120830.mp3", true},
        {"110112*a110112*.mp3", "1101120800a1101120830.MP3", true},
        {"110112*a110112*.mp3", "1101120800a1201120030.mp3", false},
        {"110112*a110112*.mp3", "1101120800.mp3", false},
        {"110112*a110112*.mp3", "1101120800a1101120830.mp3.part", false},
        {"110112*a110112*.mp3", "110112a110112.mp3", true},
        {"100112*a110112*.mp3", "1001122350a1101120020.mp3", true},
        {"*.mp3", ".mp3", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskMatches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
    }
}

// Only names matching the mask are listed, names starting with a dot are skipped, and the order
// ignores case, so A.mp3 comes before b.mp3.
TEST(RecordingLookup, ListingSortsIgnoringCaseAndSkipsDotNames) {
    Folder folder({"b.mp3", "A.mp3", "c.txt", ".hidden.mp3"});
    EXPECT_EQ(listFiles(folder.path(), QStringLiteral("*.mp3")), (QStringList{"A.mp3", "b.mp3"}));
}

} // namespace
} // namespace player
