#pragma once

#include <QString>

namespace common {

// A program's version record; each field is named by its key in the comment.
struct FileInf {
    QString Empresa;       // "CompanyName"
    QString Descricao;     // "FileDescription"
    QString VersaoArquivo; // "FileVersion", A.B.C.D with a four-digit A
    QString NomeInterno;   // "InternalName"
    QString Copyrigh;      // "LegalCopyright"
    QString NomeOriginal;  // "OriginalFilename"
    QString Produto;       // "ProductName"
    QString VersaoProduto; // "ProductVersion"
    QString Comentarios;   // "Comments"

    bool operator==(const FileInf&) const = default;
};

} // namespace common
