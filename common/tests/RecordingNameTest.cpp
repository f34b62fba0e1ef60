/*
 * Checks readRecordingName against the recorder's own file names and everything else, and
 * readRecordingStamp on its own. A name is a ten-digit start stamp, optionally "a" and a ten-digit
 * end stamp, optionally "-N" with N from 2 up, then one of four extensions. A stamp reads as day,
 * month, two-digit year, hour and minute. Each accepted name must also give the same start that
 * readRecordingStamp gives for its stamp.
 */
#include "common/RecordingName.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

TEST(RecordingName, OwnNamesOfEveryKindAndFormat) {
    const struct {
        const char* name;
        const char* start;
        const char* end; // empty: being written
        // Names without a "-N" suffix read as number 1, which is why "-1" is rejected below.
        int number;
        // The extension chooses the format without regard to case, as the ".MP3" row shows.
        RecordingFormat format;
    } cases[] = {
        {"2608161856.mp3", "2608161856", "", 1, RecordingFormat::Mp3},
        {"2608161856.m4a", "2608161856", "", 1, RecordingFormat::Aac},
        {"2608161856.ogg", "2608161856", "", 1, RecordingFormat::Ogg},
        {"2608161856.opus", "2608161856", "", 1, RecordingFormat::Opus},
        {"2608161856-2.ogg", "2608161856", "", 2, RecordingFormat::Ogg},
        {"2608161856a2608161906.mp3", "2608161856", "2608161906", 1, RecordingFormat::Mp3},
        {"2608161856a2608161906.m4a", "2608161856", "2608161906", 1, RecordingFormat::Aac},
        {"2608161856a2608161906.ogg", "2608161856", "2608161906", 1, RecordingFormat::Ogg},
        {"2608161856a2608161906.opus", "2608161856", "2608161906", 1, RecordingFormat::Opus},
        {"2608161856a2608161906-2.mp3", "2608161856", "2608161906", 2, RecordingFormat::Mp3},
        {"2608161856a2608161906-1000.opus", "2608161856", "2608161906", 1000, RecordingFormat::Opus},
        {"2608161856a2608161906.MP3", "2608161856", "2608161906", 1, RecordingFormat::Mp3},
        {"3108162355a0109160005.mp3", "3108162355", "0109160005", 1, RecordingFormat::Mp3}, // past midnight
        {"2608160130a2608160100.mp3", "2608160130", "2608160100", 1,
         RecordingFormat::Mp3}, // clocks went back
        {"2902000000a0103002359.ogg", "2902000000", "0103002359", 1, RecordingFormat::Ogg}, // leap day
        {"0101000000.mp3", "0101000000", "", 1, RecordingFormat::Mp3},
        {"3112992359.m4a", "3112992359", "", 1, RecordingFormat::Aac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = readRecordingName(QString::fromUtf8(c.name));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->startStamp, QString::fromUtf8(c.start));
        EXPECT_EQ(r->endStamp, QString::fromUtf8(c.end));
        // isFinal() must be true exactly when the name carries an end stamp; `*c.end != '\0'`
        // tests whether the expected end is empty.
        EXPECT_EQ(r->isFinal(), *c.end != '\0');
        EXPECT_EQ(r->number, c.number);
        EXPECT_EQ(r->format, c.format);
        // Ties the two parsers together: the start inside a name is parsed the same way as a bare
        // stamp.
        EXPECT_EQ(r->start.local(), readRecordingStamp(r->startStamp)->local());
    }

    // Worked example: "3108162355" is 31 August 2016, 23:55 and "0109160005" is 1 September 2016,
    // 00:05. This shows the day-month-year-hour-minute order, and an end on the next day is
    // accepted.
    const auto r = readRecordingName(u"3108162355a0109160005.mp3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start.date, QDate(2016, 8, 31));
    EXPECT_EQ(r->start.time, QTime(23, 55));
    EXPECT_EQ(r->end.date, QDate(2016, 9, 1));
    EXPECT_EQ(r->end.time, QTime(0, 5));
}

// Each of these names must read as foreign, that is, an empty result. The trailing comments give
// the rule each name breaks: stamp length, separator, impossible dates, numbering, extra
// characters, paths or non-ASCII digits.
TEST(RecordingName, EveryOtherNameIsForeign) {
    for (const char* name : {
             "",
             "backup.mp3",
             "notas.txt",
             ".mp3",
             "2608161856",                       // no format: the recorder writes none without one
             "2608161856a2608161906",            // the same, closed
             "2608161856.wav",                   // another extension
             "2608161856.mp3.part",              // a download's leftover
             "2608161856a2608161906.mp4",        //
             "260816185.mp3",                    // nine-digit stamp
             "26081618560.mp3",                  // eleven digits
             "260816185a2608161906.mp3",         //
             "2608161856a260816190.mp3",         //
             "2608161856a26081619060.mp3",       //
             "2608161856A2608161906.mp3",        // the separator is a lower-case "a"
             "2608161856b2608161906.mp3",        //
             "2608161856a.mp3",                  //
             "3202161856.mp3",                   // 32 February
             "2902011200.mp3",                   // 29 February of a common year
             "0013161856.mp3",                   // month 13
             "0008161856.mp3",                   // day 0
             "2608162456.mp3",                   // hour 24
             "2608161860.mp3",                   // minute 60
             "2608161856a3202161906.mp3",        // impossible end
             "2608161856-1.mp3",                 // the plain name is never numbered 1
             "2608161856-0.mp3",                 //
             "2608161856-02.mp3",                // no leading zero
             "2608161856-.mp3",                  //
             "2608161856--2.mp3",                //
             "2608161856-2a2608161906.mp3",      //
             "2608161856-1234567890.mp3",        // more digits than any run of taken names
             "2608161856 (1).mp3",               // a copy made by a file manager
             "Copy of 2608161856.mp3",           //
             " 2608161856.mp3",                  //
             "2608161856.mp3 ",                  //
             ".2608161856a2608161906.mp3",       // hidden
             ".2608161856a2608161906.mp3.copia", // a half-made backup copy
             "dir/2608161856.mp3",               // a path, not a name
             "2608161856a2608161906.mp3/",       //
             "２６０８１６１８５６.mp3",         // other digits than ASCII
         }) {
        EXPECT_FALSE(readRecordingName(QString::fromUtf8(name))) << name;
    }
}

TEST(RecordingName, StampsAndFormats) {
    const auto s = readRecordingStamp(u"2608161856");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->local(), QDateTime(QDate(2016, 8, 26), QTime(18, 56)));
    // Rejected stamps: empty, nine or eleven digits, a trailing dot, a letter O for a zero, 31
    // June and hour 24.
    for (const char* bad :
         {"", "260816185", "26081618560", "2608161856.", "26O8161856", "3106161856", "2608162400"})
        EXPECT_FALSE(readRecordingStamp(QString::fromUtf8(bad))) << bad;

    // Joins each format's setting name to its extension, so the expected list pins both the
    // pairing and the order of recordingFormats().
    QStringList table;
    for (const RecordingFormatInfo& f : recordingFormats())
        table << QString::fromLatin1(f.setting) + QString::fromLatin1(f.extension);
    EXPECT_EQ(table, (QStringList{"MP3.mp3", "AAC.m4a", "OGG.ogg", "OPUS.opus"}));
}
