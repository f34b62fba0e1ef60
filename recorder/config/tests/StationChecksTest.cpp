// The station checks in their order, over real folders in a temporary folder, and the
// creation of missing recording folders.

#include "config/StationChecks.h"
#include "config/RecordingFolders.h"
#include "config/StationMessages.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace config;

namespace {

// Fixture: a temporary folder with real subfolders r1, r2, r3, b1, b2, R1 and livre, a symbolic
// link link-r1 to r1, and a two-station list that plays the saved stations the checks compare
// against.
class StationChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path below is built inside this folder, so the test cannot go on without it.
        ASSERT_TRUE(tmp_.isValid());
        for (const char* name : {"r1", "r2", "r3", "b1", "b2", "R1", "livre"})
            ASSERT_TRUE(QDir().mkpath(path(name)));
        // The rows that expect link-r1 to count as r1 depend on this link being made.
        ASSERT_TRUE(QFile::link(path("r1"), path("link-r1")));
        // The edited list: two stations, the second with a backup.
        lista_.append(station("Rádio 1", path("r1"), QString()));
        // Station index 1 records to r2 and backs up to b2; the editing rows start from it, and
        // station 0 keeps r1.
        lista_.append(station("Rádio 2", path("r2"), path("b2")));
    }

    // Absolute path of a name inside the temporary folder; names never created, such as nada,
    // still give a path.
    QString path(const char* name) const { return tmp_.filePath(QString::fromUtf8(name)); }
    // The aggregate order is description, address (Caminho), recording folder (Local), backup,
    // then bit rate, sample rate and format.
    static Station station(const char* descricao, const QString& local, const QString& backup) {
        return {QString::fromUtf8(descricao),
                QStringLiteral("http://host/live"),
                local,
                backup,
                QStringLiteral("128"),
                QStringLiteral("44100"),
                QStringLiteral("MP3")};
    }

    QTemporaryDir tmp_;
    StationList lista_;
};

// One row: a station as typed, inserted (edited == -1) or editing row `edited`, and the check
// it fails (or none).
struct Row {
    const char* name;
    std::function<void(Station&)> change;
    // An index of 0 or more starts from that saved station and leaves it out of the others; -1
    // starts from a new station with empty folders.
    int edited;
    // Empty means the station must pass every check.
    std::optional<StationCheck> expected;
};

// Each row applies its change, checks the station against the others, and expects the first
// failing check, its checkLabel label and a non-empty caption for it.
TEST_F(StationChecksTest, ChecksInOrder) {
    const auto at = [this](const char* n) {
        return path(n);
    };
    const Row rows[] = {
        {"a new station with its own folder and no backup",
         [&](Station& s) { s.Local = at("livre"); },
         -1,
         {}},
        {"a new station with a free backup",
         [&](Station& s) {
             s.Local = at("livre");
             s.Backup = at("b1");
         },
         -1,
         {}},
        {"description of spaces only",
         [&](Station& s) {
             s.Local = at("livre");
             // A description of spaces fails as empty.
             s.Descricao = QStringLiteral("   ");
         },
         -1, StationCheck::DescricaoEmpty},
        {"empty description and empty address: only the first message",
         [&](Station& s) {
             // The folder is left empty too, yet only DescricaoEmpty is reported: checking stops
             // at the first failure, and the description comes before the address, whose row below
             // also has an empty folder but reports CaminhoEmpty.
             s.Descricao.clear();
             s.Caminho.clear();
         },
         -1, StationCheck::DescricaoEmpty},
        {"address of spaces only", [&](Station& s) { s.Caminho = QStringLiteral("  "); }, -1,
         StationCheck::CaminhoEmpty},
        {"an MMS address cannot be recorded", [&](Station& s) { s.Caminho = QStringLiteral(" MMS://h/x"); },
         -1, StationCheck::CaminhoMms},
        {"nor an mmsh one, before any folder check",
         [&](Station& s) {
             // The row above shows that a leading space and upper case still count as MMS; here
             // the missing folder shows that the MMS check runs before any folder check.
             s.Caminho = QStringLiteral("mmsh://h/x");
             s.Local = at("nada");
         },
         -1, StationCheck::CaminhoMms},
        {"a host named mms is no MMS address",
         [&](Station& s) {
             // Only the scheme makes an MMS address, not a host whose name starts with mms.
             s.Caminho = QStringLiteral("http://mms.h/x");
             s.Local = at("livre");
         },
         -1,
         {}},
        {"empty folder", [&](Station& s) { s.Local = QStringLiteral(" "); }, -1, StationCheck::LocalEmpty},
        {"folder that does not exist", [&](Station& s) { s.Local = at("nada"); }, -1,
         StationCheck::LocalNotAFolder},
        {"folder with a space added is another folder",
         [&](Station& s) { s.Local = at("livre") + QLatin1Char(' '); }, -1, StationCheck::LocalNotAFolder},
        {"a file is no folder", [&](Station& s) { s.Local = at("arquivo"); }, -1,
         StationCheck::LocalNotAFolder},
        {"another station records there", [&](Station& s) { s.Local = at("r1"); }, -1,
         StationCheck::LocalUsedByStation},
        {"the same folder with a trailing separator",
         [&](Station& s) { s.Local = at("r1") + QLatin1Char('/'); }, -1, StationCheck::LocalUsedByStation},
        {"the same folder through a link", [&](Station& s) { s.Local = at("link-r1"); }, -1,
         StationCheck::LocalUsedByStation},
        {"the same folder through ..", [&](Station& s) { s.Local = at("r3") + QStringLiteral("/../r1"); }, -1,
         StationCheck::LocalUsedByStation},
        {"other letter case is another folder", [&](Station& s) { s.Local = at("R1"); }, -1, {}},
        {"another station backs up there", [&](Station& s) { s.Local = at("b2"); }, -1,
         StationCheck::LocalUsedAsBackup},
        {"backup of spaces only",
         [&](Station& s) {
             s.Local = at("livre");
             // A backup of spaces fails as not a folder, while an empty backup, as in the first
             // row, passes.
             s.Backup = QStringLiteral("   ");
         },
         -1, StationCheck::BackupNotAFolder},
        {"backup that does not exist",
         [&](Station& s) {
             s.Local = at("livre");
             s.Backup = at("nada");
         },
         -1, StationCheck::BackupNotAFolder},
        {"backup equal to the recording folder",
         [&](Station& s) {
             s.Local = at("livre");
             // The trailing separator does not hide that the backup is the recording folder.
             s.Backup = at("livre") + QLatin1Char('/');
         },
         -1, StationCheck::BackupIsLocal},
        {"backup another station backs up to",
         [&](Station& s) {
             s.Local = at("livre");
             // b2 is station 1's backup.
             s.Backup = at("b2");
         },
         -1, StationCheck::BackupUsedAsBackup},
        {"backup that is another station's recording folder",
         [&](Station& s) {
             s.Local = at("livre");
             // r2 is station 1's recording folder.
             s.Backup = at("r2");
         },
         -1, StationCheck::BackupUsedAsLocal},
        {"editing a station without changing its folder",
         [&](Station& s) {
             // Station 1 is left out of the others, so its own r2 and b2 are free to it.
             s.Local = at("r2");
             s.Backup = at("b2");
         },
         1,
         {}},
        {"editing a station into the other's folder",
         [&](Station& s) {
             // Station 0 stays in the others and records to r1.
             s.Local = at("r1");
             s.Backup = at("b2");
         },
         1, StationCheck::LocalUsedByStation},
        {"editing a station, its backup onto its old folder",
         [&](Station& s) {
             s.Local = at("r3");
             // Its old folder r2 belongs to no other station, so the backup may move onto it.
             s.Backup = at("r2");
         },
         1,
         {}},
    };
    // The plain file arquivo is made here; the row "a file is no folder" relies on it.
    QFile file(path("arquivo"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The rows show that folders are compared through trailing separators, symbolic links and
    // "..", but letter case is kept, since R1 is a real folder of its own.
    const DiskFolders folders(tmp_.path());
    for (const Row& row : rows) {
        // New stations start as "Nova" with empty recording and backup folders.
        Station s = row.edited >= 0 ? lista_.at(row.edited) : station("Nova", QString(), QString());
        row.change(s);
        // The edited index is left out of the set; nullopt keeps every saved station.
        const auto others =
            validationSet(lista_, row.edited >= 0 ? std::optional<qsizetype>(row.edited) : std::nullopt);
        const auto failure = checkStation(s, others, folders);
        // ASSERT ends the loop on a pass/fail mismatch, since *row.expected below is read only
        // when a failure was expected.
        ASSERT_EQ(failure.has_value(), row.expected.has_value()) << row.name;
        if (failure) {
            EXPECT_EQ(failure->check, *row.expected) << row.name;
            EXPECT_EQ(failure->label, checkLabel(*row.expected)) << row.name;
            EXPECT_FALSE(stationMessageCaption(failure->label).isEmpty()) << row.name;
        }
    }
}

TEST_F(StationChecksTest, StationsAlreadySharingAFolderAreRefusedOnEdit) {
    // A settings file edited by hand: two stations record to r1. Editing one of them must not
    // pass just because the other shares its folder.
    lista_.append(station("Cópia", path("r1"), QString()));
    const DiskFolders folders(tmp_.path());
    // Index 2 is left out, but station 0 still records to r1.
    const auto failure = checkStation(lista_.at(2), validationSet(lista_, 2), folders);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->check, StationCheck::LocalUsedByStation);
}

TEST_F(StationChecksTest, RelativeFoldersAreTakenFromTheProgramFolder) {
    const DiskFolders folders(tmp_.path());
    // A relative name is resolved against the folder given to DiskFolders.
    EXPECT_TRUE(folders.exists(QStringLiteral("r1")));
    EXPECT_TRUE(folders.same(QStringLiteral("r1"), path("r1")));
    // Two empty paths are never the same folder.
    EXPECT_FALSE(folders.same(QString(), QString()));
    EXPECT_FALSE(folders.same(QStringLiteral("nada"), QStringLiteral("nada2")));
    // nada does not exist, yet a trailing separator still makes no difference.
    EXPECT_TRUE(folders.same(QStringLiteral("nada/"), QStringLiteral("nada")));
}

TEST(StationMessages, EveryCheckHasItsCaption) {
    // The thirteen labels and the MMS one, each named once, each with its built-in caption.
    std::set<std::string_view> names;
    // A duplicate name makes insert return false, and the size check below would also come out
    // short.
    for (const MessageLabel& m : kStationMessages) {
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        EXPECT_FALSE(m.caption.empty()) << m.name;
    }
    EXPECT_EQ(names.size(), 14U);
    EXPECT_EQ(stationMessageCaption("lblLocalBackupDeveSerDiferenteLocalParaGravacao"),
              QStringLiteral("O local para backup deve ser diferente do local para gravação"));
    EXPECT_EQ(stationMessageCaption("lblLocalBackupInformadoEstaSendoUsadoPorBackup"),
              QStringLiteral("O local para backup informado já esta sendo usado como local para gravação"));
    // An unknown label gives an empty caption.
    EXPECT_EQ(stationMessageCaption("nada"), QString());
}

TEST(RecordingFolders, CriaPastasGravacao) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const char* n) {
        return tmp.filePath(QString::fromUtf8(n));
    };
    // A plain file where a folder is needed makes arquivo/x impossible to create.
    QFile blocker(at("arquivo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StationList lista;
    for (const QString& local : {at("antes"), QString(), QStringLiteral("   "), at("a/b/c"), at("arquivo/x"),
                                 QStringLiteral(" relativa "), at("d")}) {
        // Only the folder differs: index 0 antes, 1 empty, 2 spaces, 3 nested a/b/c, 4 arquivo/x,
        // 5 relative " relativa ", 6 d.
        lista.append({QStringLiteral("x"), QStringLiteral("http://h/"), local, {}, {}, {}, {}});
    }
    // From the second station on: the first is left alone, the empty folder texts are skipped,
    // the folder that cannot be made is reported, and the ones after it are still made.
    const QStringList failed = CriaPastasGravacao(lista, 1, tmp.path());
    // The failure is reported as the folder text it was given.
    EXPECT_EQ(failed, QStringList{at("arquivo/x")});
    EXPECT_FALSE(QFileInfo(at("antes")).exists());
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    // " relativa " is trimmed and taken relative to the folder passed as the third argument.
    EXPECT_TRUE(QFileInfo(at("relativa")).isDir());
    EXPECT_TRUE(QFileInfo(at("d")).isDir());
    // A second pass finds everything there but the impossible one.
    EXPECT_EQ(CriaPastasGravacao(lista, 0, tmp.path()), QStringList{at("arquivo/x")});
    EXPECT_TRUE(QFileInfo(at("antes")).isDir());
}

} // namespace
