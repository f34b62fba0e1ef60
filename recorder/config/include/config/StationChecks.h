#pragma once

#include "config/StationList.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace config {

// The checks a station of the edited list passes before it is posted, in their order. The
// whole post is: CriaPastasGravacao (RecordingFolders.h), checkStation, then
// ResolveEnderecoStreaming (AddressResolution.h) on a worker. Pure over the edited list; the
// folders are asked of a FolderCheck. Any thread.

// One station's folders in the validation set (gCdsListaValidacao).
struct FolderPair {
    QString Local;
    QString Backup;
};
using ValidationSet = std::vector<FolderPair>;

// The folders of the other stations: for an insertion (editedIndex empty) every station of
// the list; for an edit every station but the one being edited. Stations that already share
// the edited station's folder (a settings file edited by hand) stay in the set, so the edit
// is refused until they differ.
ValidationSet validationSet(const StationList& cdsListaUrlTemp, std::optional<qsizetype> editedIndex);

// What the checks ask of the disk.
class FolderCheck {
public:
    virtual ~FolderCheck() = default;
    // The text, as typed, names an existing folder.
    virtual bool exists(const QString& folder) const = 0;
    // Two texts name the same folder. Never true when either is empty.
    virtual bool same(const QString& a, const QString& b) const = 0;
};

// The real disk. Relative folders are taken from programFolder (as the settings load does).
// Two texts name the same folder when both exist and are one folder (same device and inode:
// symbolic links, "." and "..", a trailing separator, and a case-insensitive file system
// included), or, when they do not both exist, when their cleaned absolute paths are equal
// (letter case significant).
class DiskFolders final : public FolderCheck {
public:
    explicit DiskFolders(QString programFolder) : programFolder_(std::move(programFolder)) {}
    bool exists(const QString& folder) const override;
    bool same(const QString& a, const QString& b) const override;

private:
    QString absolute(const QString& folder) const;
    QString programFolder_;
};

enum class StationCheck {
    DescricaoEmpty,     // Descricao trimmed empty
    CaminhoEmpty,       // Caminho trimmed empty
    CaminhoMms,         // Caminho is an MMS address, which cannot be recorded
    LocalEmpty,         // Local trimmed empty
    LocalNotAFolder,    // Local is not an existing folder
    LocalUsedByStation, // another station records to Local
    LocalUsedAsBackup,  // another station backs up to Local
    BackupNotAFolder,   // Backup (not empty) is not an existing folder
    BackupIsLocal,      // Backup is Local
    BackupUsedAsBackup, // another station backs up to Backup
    BackupUsedAsLocal,  // another station records to Backup
};

struct CheckFailure {
    StationCheck check;
    std::string_view label; // the message's label name in kStationMessages
};

// The label whose caption a failed check shows.
std::string_view checkLabel(StationCheck check);

// The first check the station fails, or nothing when it passes them all. The station is taken
// as typed: only the emptiness tests of Descricao, Caminho and Local ignore spaces.
std::optional<CheckFailure> checkStation(const Station& station, const ValidationSet& others,
                                         const FolderCheck& folders);

} // namespace config
