#pragma once

// The disk read-out: free and used space of the file system that holds a station's recording
// folder, and the used share for the progress bar.

#include <QString>

#include <optional>

namespace storage {

struct LeituraDisco {
    qint32 livreMB = 0;
    qint32 totalMB = 0;
    int percentual = 0; // used share, 0..100, rounded half to even

    QString textoLivre() const;   // LLivre: "205081 MB"
    QString textoOcupado() const; // LOcupado: "271859 MB"
    // The bar's text from the caption of lblEspacoOcupado: "Espaço ocupado: 57%".
    QString textoBarra(const QString& legenda) const;
};

// Figures from byte counts. Empty when the total is 0 (nothing to divide by).
std::optional<LeituraDisco> CalculaDisco(qint64 livreBytes, qint64 totalBytes);

// Figures of the file system holding `pasta` (statvfs of the folder itself). Empty when the
// folder text is empty, the folder does not exist or its file system cannot be measured: the
// display then keeps its last values, without an error (the read-out runs four times a second).
std::optional<LeituraDisco> LeDisco(const QString& pasta);

} // namespace storage
