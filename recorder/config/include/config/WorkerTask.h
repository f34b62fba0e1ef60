#pragma once

#include "config/CancelFlag.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace config {

// One blocking job (a playlist resolution, a stream probe) on a thread of its own, its result
// handed back to the thread that created the task, through that thread's event loop, so the
// window keeps painting meanwhile. The worker is not waited for: destroying the task (or
// cancel()) sets the job's cancel flag and makes sure `done` is never called; the job then
// ends on its own. The task is created, used and destroyed on one thread with an event loop;
// it may be destroyed from inside `done`.
template <typename Result> class WorkerTask {
public:
    using Job = std::function<Result(const CancelFlag&)>;
    using Done = std::function<void(Result)>;

    // Starts job at once. The job must own what it uses (it may outlive the task).
    WorkerTask(Job job, Done done)
        : context_(new QObject), shared_(std::make_shared<Shared>()), ui_(std::make_shared<UiSide>()) {
        ui_->done = std::move(done);
        std::thread([job = std::move(job), shared = shared_, context = context_, ui = ui_]() mutable {
            Result result = job(shared->cancel);
            std::lock_guard lock(shared->mutex);
            if (!shared->wanted)
                return;
            // Posted while the task lives; a task destroyed before the event runs takes
            // the event with its context object.
            QMetaObject::invokeMethod(
                context,
                [ui, result = std::move(result)]() mutable {
                    ui->finished = true;
                    if (!ui->done)
                        return;
                    ui->delivering = true;
                    Done done = ui->done; // the task (and ui->done) may go inside done
                    done(std::move(result));
                    ui->delivering = false;
                },
                Qt::QueuedConnection);
        }).detach();
    }

    ~WorkerTask() {
        cancel();
        // Deleting the context object while its own event runs would pull the floor away.
        if (ui_->delivering)
            context_->deleteLater();
        else
            delete context_;
    }
    WorkerTask(const WorkerTask&) = delete;
    WorkerTask& operator=(const WorkerTask&) = delete;

    // Ends the job early; done is not called. Owner's thread.
    void cancel() {
        std::lock_guard lock(shared_->mutex);
        shared_->wanted = false;
        shared_->cancel->store(true);
        ui_->done = nullptr;
    }
    // The result has been delivered. Owner's thread.
    bool finished() const { return ui_->finished; }

private:
    struct Shared {
        std::mutex mutex;
        bool wanted = true; // guarded by mutex
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    };
    // Touched only on the owner's thread.
    struct UiSide {
        Done done;
        bool delivering = false;
        bool finished = false;
    };

    QObject* context_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<UiSide> ui_;
};

} // namespace config
