#pragma once

#include "common/FileInf.h"
#include "common/MessageSink.h"

#include <QString>

namespace common {

// The section of an executable that holds its version record (written by the build with
// audivane_embed_version): a marker, then key and value pairs, each text ended by a NUL.
inline constexpr char VersionSectionName[] = ".audivane_version";
inline constexpr char VersionRecordMarker[] = "AUDIVANE-FILEINF-1";

// Fills info from the version record of the file at path. A missing file shows
// "Arquivo não encontrado" and leaves info unchanged; a file without a record leaves it
// unchanged; keys missing from the record leave their fields empty.
void InfoVersaoArquivo(const QString& path, FileInf& info, MessageSink& messages);

// The version text of the running program, A.BB.CC.D (2016.1.9.12 gives 2016.01.09.12).
QString VersaoPrograma(MessageSink& messages);

// The normalisation VersaoPrograma applies to a FileVersion text.
QString VersaoNormalizada(const QString& fileVersion);

} // namespace common
