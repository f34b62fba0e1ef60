#pragma once

// The probe window: a small borderless busy display ("Verificando Streaming...", a marquee bar)
// shown modally while a network job (the stream quality probe, a playlist download) runs on a
// worker thread. The window's own event loop keeps every window painting meanwhile; the job's
// result comes back on the UI thread and closes the display. Escape or "Cancelar" ends the wait
// at once: the job's cancel flag is set and its result is dropped. UI thread only.

#include "config/WorkerTask.h"

#include <QDialog>

#include <optional>

class QLabel;

namespace ui {

class TfrmSalvando : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSalvando(QWidget* parent = nullptr);

    // Runs job on a worker behind the display until it ends; nullopt when the operator
    // cancelled. Blocks in the display's event loop.
    template <typename Result> std::optional<Result> executa(typename config::WorkerTask<Result>::Job job) {
        std::optional<Result> result;
        config::WorkerTask<Result> task(std::move(job), [this, &result](Result r) {
            result = std::move(r);
            accept();
        });
        // The job may have ended before the loop starts: its result is queued, not lost.
        exec();
        return result;
    }

    // A hidden label's caption.
    QString rotulo(const char* nome) const;

    // The operator chose not to save (answered No, or cancelled the wait).
    bool bAbortarGravar = false;

signals:
    // The display is up and its loop runs (tests).
    void mostrado();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace ui
