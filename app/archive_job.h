// One archive command run on a worker thread, so that the window keeps working while it
// runs. The command's engine objects are made, used and destroyed on the worker; the
// window hears of progress and of the end on its own thread.
#pragma once

#include "app/progress_tally.h"
#include "zip/archive/zip_file.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

class TArchiveJob : public QObject {
    Q_OBJECT

public:
    // The worker's side: the command sets the bytes it will handle, then hands Event() to
    // the engine as its progress event.
    class TReporter {
    public:
        void SetTotal(std::int64_t totalBytes) { FTally.SetTotal(totalBytes); }
        zip::TZipProgressEvent Event();

    private:
        friend class TArchiveJob;
        explicit TReporter(TArchiveJob& job) : FJob(job) {}
        void Follow(const std::string& fileName, const zip::TZipHeader& header, std::int64_t position);

        TArchiveJob& FJob;
        TProgressTally FTally;
        std::chrono::steady_clock::time_point FLastReport{};
    };

    using TWork = std::function<void(TReporter& reporter)>;
    // Called on the window's thread: bytes done, bytes to do, the file being worked on.
    using TProgressHandler = std::function<void(std::int64_t done, std::int64_t total, const QString& fileName)>;
    // Called on the window's thread once the work has ended; null when it succeeded.
    using TFinishedHandler = std::function<void(std::exception_ptr failure)>;

    TArchiveJob(TProgressHandler onProgress, TFinishedHandler onFinished);
    // Cancels work still running and waits for the worker to stop.
    ~TArchiveJob() override;

    // Starts work on a new worker; one piece of work at a time.
    void Start(TWork work);
    // The work stops with platform::EAbort at its next progress event.
    void Cancel() { FCancelled = true; }
    bool Running() const { return FWorker.joinable(); }

private:
    // What the worker has left for the window's thread since it last looked.
    struct TMailbox {
        bool HasProgress = false;
        std::int64_t Done = 0;
        std::int64_t Total = 0;
        QString FileName;
        bool Finished = false;
        std::exception_ptr Failure;
    };

    void RunOnWorker(const TWork& work);
    // Worker side: leaves news in the mailbox and wakes the window's thread.
    void Post(const std::function<void(TMailbox&)>& news);
    // Window side: takes the news and hands it on.
    Q_INVOKABLE void Deliver();

    TProgressHandler FOnProgress;
    TFinishedHandler FOnFinished;
    std::atomic<bool> FCancelled{false};
    std::mutex FMailboxLock;
    TMailbox FMailbox;
    std::thread FWorker;
};

} // namespace app
