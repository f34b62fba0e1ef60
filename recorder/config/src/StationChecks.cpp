/*
 * Validates one station against the others: its text fields must be filled, its address must not
 * be MMS, and its recording and backup folders must exist and must not clash with each other or
 * with any other station's folders. validationSet collects the other stations' folder pairs and
 * leaves out the one being edited. checkStation runs its checks in a fixed order and returns only
 * the first failure, with the label key from checkLabel. Folder tests go through a FolderCheck;
 * its DiskFolders form resolves relative folders against the program folder and compares existing
 * folders by device and inode.
 */
#include "config/StationChecks.h"

#include "config/StreamAddressKind.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace config {

namespace {

// True when the folder matches any other station's recording folder, by the FolderCheck's notion
// of sameness.
bool anyLocal(const ValidationSet& set, const QString& folder, const FolderCheck& folders) {
    for (const FolderPair& p : set) {
        if (folders.same(p.Local, folder))
            return true;
    }
    return false;
}

// True when the folder matches any other station's backup folder; an empty backup never matches,
// because same() rejects empty paths.
bool anyBackup(const ValidationSet& set, const QString& folder, const FolderCheck& folders) {
    for (const FolderPair& p : set) {
        if (folders.same(p.Backup, folder))
            return true;
    }
    return false;
}

CheckFailure failure(StationCheck check) {
    return {check, checkLabel(check)};
}

} // namespace

// Skipping editedIndex stops a station under edit from clashing with its own stored folders. With
// three stations and editedIndex 1, the set holds the pairs of stations 0 and 2; with no index, it
// holds all three.
ValidationSet validationSet(const StationList& cdsListaUrlTemp, std::optional<qsizetype> editedIndex) {
    ValidationSet set;
    set.reserve(size_t(cdsListaUrlTemp.count()));
    for (qsizetype i = 0; i < cdsListaUrlTemp.count(); ++i) {
        if (editedIndex && *editedIndex == i)
            continue;
        const Station& s = cdsListaUrlTemp.at(i);
        set.push_back({s.Local, s.Backup});
    }
    return set;
}

// A relative folder is taken from the program folder, and cleanPath removes "." and "..": with
// program folder "/opt/rec", "a/../b" becomes "/opt/rec/b". An absolute folder keeps its own path.
QString DiskFolders::absolute(const QString& folder) const {
    return QDir::cleanPath(QDir(programFolder_).absoluteFilePath(folder));
}

bool DiskFolders::exists(const QString& folder) const {
    return !folder.isEmpty() && QFileInfo(absolute(folder)).isDir();
}

// Empty on either side is never the same, so an unset backup cannot clash with anything.
bool DiskFolders::same(const QString& a, const QString& b) const {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString pathA = absolute(a);
    const QString pathB = absolute(b);
    struct stat statA {};
    struct stat statB {};
    if (::stat(QFile::encodeName(pathA).constData(), &statA) == 0 &&
        ::stat(QFile::encodeName(pathB).constData(), &statB) == 0) {
        // The same device and inode means the same folder, even when it is reached through two
        // different paths such as a symbolic link.
        return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
    }
    // When either folder cannot be stat'ed, for example because it does not exist, only the
    // cleaned absolute paths are compared as text.
    return pathA == pathB;
}

std::string_view checkLabel(StationCheck check) {
    switch (check) {
    case StationCheck::DescricaoEmpty:
        return "lblDescricaoEnderecoStreamingDeveSerInformada";
    case StationCheck::CaminhoEmpty:
        return "lblCaminhoStreamingDeveSerInformado";
    case StationCheck::CaminhoMms:
        return "lblEnderecoMmsNaoPodeSerGravado";
    case StationCheck::LocalEmpty:
        return "lblLocalGravacaoArquivoDeveSerInformado";
    case StationCheck::LocalNotAFolder:
        return "lblLocalGravacaoInformadoInvalido";
    case StationCheck::LocalUsedByStation:
        return "lblLocalGravacaoInformadoEstaSendoUsadoPorEndereco";
    case StationCheck::LocalUsedAsBackup:
        return "lblLocalGravacaoInformadoEstaSendoUsadoPorBackup";
    case StationCheck::BackupNotAFolder:
        return "lblLocalBackupInformadoInvalido";
    case StationCheck::BackupIsLocal:
        return "lblLocalBackupDeveSerDiferenteLocalParaGravacao";
    case StationCheck::BackupUsedAsBackup:
        return "lblLocalBackupInformadoEstaSendoUsadoPorEndereco";
    case StationCheck::BackupUsedAsLocal:
        return "lblLocalBackupInformadoEstaSendoUsadoPorBackup";
    }
    // Reached only for a value outside the listed cases; the empty view then serves as the label.
    return {};
}

// The first failing check wins, so the order below sets which message is shown. A station with an
// empty description and a missing folder reports only DescricaoEmpty.
std::optional<CheckFailure> checkStation(const Station& station, const ValidationSet& others,
                                         const FolderCheck& folders) {
    if (station.Descricao.trimmed().isEmpty())
        return failure(StationCheck::DescricaoEmpty);
    if (station.Caminho.trimmed().isEmpty())
        return failure(StationCheck::CaminhoEmpty);
    if (isMmsAddress(station.Caminho))
        return failure(StationCheck::CaminhoMms);
    if (station.Local.trimmed().isEmpty())
        return failure(StationCheck::LocalEmpty);
    if (!folders.exists(station.Local))
        return failure(StationCheck::LocalNotAFolder);
    if (anyLocal(others, station.Local, folders))
        return failure(StationCheck::LocalUsedByStation);
    if (anyBackup(others, station.Local, folders))
        return failure(StationCheck::LocalUsedAsBackup);
    // An empty backup is optional and skips every backup check. Note that this test uses the
    // untrimmed text, unlike the recording folder's test above.
    if (!station.Backup.isEmpty()) {
        if (!folders.exists(station.Backup))
            return failure(StationCheck::BackupNotAFolder);
        // Compared on disk, so a backup that reaches the recording folder through another path is
        // also rejected.
        if (folders.same(station.Backup, station.Local))
            return failure(StationCheck::BackupIsLocal);
        if (anyBackup(others, station.Backup, folders))
            return failure(StationCheck::BackupUsedAsBackup);
        if (anyLocal(others, station.Backup, folders))
            return failure(StationCheck::BackupUsedAsLocal);
    }
    return std::nullopt;
}

} // namespace config
