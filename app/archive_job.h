// One piece of work (an archive command) run on a worker thread, so that the window keeps
// working while it runs. The command's engine objects are made, used and destroyed on the
// worker; the window hears of progress, of the end of cancelling and of the end on its own
// thread, through the poster it was given.
#pragma once

#include "app/progress_tally.h"
#include "zip/archive/zip_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace app {

// What the work is doing, as the progress strip names it: plain work (a pack), or the two
// halves of an install: its entries checked and staged, then moved into place.
enum class TWorkStage { Working, Preparing, Installing };

class TArchiveJob {
public:
    // The worker's side: the work sets the bytes it will handle, then hands Event() to
    // the engine as its progress event.
    class TReporter {
    public:
        // The bar covers totalBytes, then, for work that ends in steps of its own (an
        // install's moves), stepShare more: the bytes those steps are worth on it.
        void SetTotal(std::int64_t totalBytes, std::int64_t stepShare = 0);
        // Follows the bytes of the work's stage.
        zip::TZipProgressEvent Event(TWorkStage stage = TWorkStage::Working);
        // Follows the work's closing steps (stage Installing): done of count, on fileName.
        // Never throws: these steps are the ones a cancel no longer stops.
        void FollowStep(const std::string& fileName, std::int64_t done, std::int64_t count) noexcept;

        // Says whether the work may still be cancelled. From SetCancellable(false) on, a
        // cancel is refused and the work runs to its end (as while an install moves its
        // files into place). A cancel that came before it is honoured here: it raises
        // platform::EAbort, so the work stops while it still can.
        void SetCancellable(bool cancellable);

    private:
        friend class TArchiveJob;
        explicit TReporter(TArchiveJob& job) : FJob(job) {}
        void Follow(TWorkStage stage, const std::string& fileName, const zip::TZipHeader& header,
                    std::int64_t position);
        // Hands the window the progress, at most every REPORT_INTERVAL, and at once when
        // the stage changes.
        void Report(TWorkStage stage, std::int64_t done, const std::string& fileName);

        TArchiveJob& FJob;
        TProgressTally FTally;
        std::int64_t FStepShare = 0;
        TWorkStage FStage = TWorkStage::Working;
        std::chrono::steady_clock::time_point FLastReport{};
    };

    using TWork = std::function<void(TReporter& reporter)>;
    // Hands a function to the window's thread; called from the worker.
    using TPoster = std::function<void(std::function<void()>)>;
    // The handlers run on the window's thread: bytes done, bytes to do, the stage and its
    // current file;
    // whether the work may still be cancelled; the end (a null failure for success).
    using TProgressHandler =
        std::function<void(std::int64_t done, std::int64_t total, TWorkStage stage, const std::string& fileName)>;
    using TCancellableHandler = std::function<void(bool cancellable)>;
    using TFinishedHandler = std::function<void(std::exception_ptr failure)>;

    TArchiveJob(TPoster post, TProgressHandler onProgress, TCancellableHandler onCancellable,
                TFinishedHandler onFinished);
    // Cancels work still running (if it may be) and waits for the worker to stop.
    ~TArchiveJob();
    TArchiveJob(const TArchiveJob&) = delete;
    TArchiveJob& operator=(const TArchiveJob&) = delete;

    // Starts work on a new worker; one piece of work at a time.
    void Start(TWork work);
    // Asks the work to stop with platform::EAbort at its next progress event; false when
    // the work can no longer be cancelled (it then runs to its end).
    bool Cancel();
    bool Running() const { return FWorker.joinable(); }

private:
    // What the worker has left for the window's thread since it last looked.
    struct TMailbox {
        bool HasProgress = false;
        std::int64_t Done = 0;
        std::int64_t Total = 0;
        TWorkStage Stage = TWorkStage::Working;
        std::string FileName;
        bool CancellableChanged = false;
        bool Cancellable = true;
        bool Finished = false;
        std::exception_ptr Failure;
    };

    void RunOnWorker(const TWork& work);
    // Worker side: leaves news in the mailbox and asks the window's thread to look.
    void Post(const std::function<void(TMailbox&)>& news);
    // Window side: takes the news and hands it on.
    void Deliver();

    TPoster FPost;
    TProgressHandler FOnProgress;
    TCancellableHandler FOnCancellable;
    TFinishedHandler FOnFinished;
    // The cancel request and whether the work still takes one, changed together.
    std::mutex FCancelLock;
    bool FCancelled = false;
    bool FCancellable = true;
    std::mutex FMailboxLock;
    TMailbox FMailbox;
    // Lives as long as this object: a posted look that runs after it is gone does nothing.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    std::thread FWorker;
};

} // namespace app
