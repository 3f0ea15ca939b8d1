/*
 * Runs one callable on a worker thread and carries its news to the handlers through a single
 * mailbox. The reporter's calls and the end of the work fill the mailbox through Post, which asks
 * for a Deliver; Deliver empties it and calls the handlers. One lock guards the cancel flags and
 * another the mailbox, and they are not held together. The worker stays joinable until Deliver has
 * taken the finish news, so Start refuses new work until then.
 */
#include "app/archive_job.h"

#include "platform/errors.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace app {

namespace {

// Often enough to look alive, rarely enough to cost the work nothing.
constexpr std::chrono::milliseconds REPORT_INTERVAL(200);

} // namespace

void TArchiveJob::TReporter::SetTotal(std::int64_t totalBytes, std::int64_t stepShare)
{
    FTally.SetTotal(totalBytes);
    FStepShare = std::max<std::int64_t>(stepShare, 0);
}

zip::TZipProgressEvent TArchiveJob::TReporter::Event(TWorkStage stage)
{
    return [this, stage](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader& header,
                         std::int64_t position) { Follow(stage, fileName, header, position); };
}

void TArchiveJob::TReporter::FollowStep(const std::string& fileName, std::int64_t done, std::int64_t count) noexcept
{
    // With a share of 3072, step 1 of 3 gives 1024, added to the byte total so the bar continues
    // where the bytes ended. A count of zero gives 0 and avoids the division.
    const std::int64_t stepsDone = count > 0 ? FStepShare * std::clamp<std::int64_t>(done, 0, count) / count : 0;
    try {
        Report(TWorkStage::Installing, FTally.Total() + stepsDone, fileName);
    } catch (...) {
        // Only the news is lost (memory for a file name): the steps go on.
    }
}

void TArchiveJob::TReporter::SetCancellable(bool cancellable)
{
    {
        const std::lock_guard<std::mutex> lock(FJob.FCancelLock);
        if (FJob.FCancellable == cancellable)
            return;
        // Checked under the same lock as the change below, so a cancel either came earlier and
        // raises here, or comes later and is refused.
        if (!cancellable && FJob.FCancelled)
            throw platform::EAbort();
        FJob.FCancellable = cancellable;
    }
    FJob.Post([cancellable](TMailbox& mailbox) {
        mailbox.CancellableChanged = true;
        mailbox.Cancellable = cancellable;
    });
}

void TArchiveJob::TReporter::Follow(TWorkStage stage, const std::string& fileName, const zip::TZipHeader& header,
                                    std::int64_t position)
{
    {
        const std::lock_guard<std::mutex> lock(FJob.FCancelLock);
        if (FJob.FCancelled && FJob.FCancellable)
            throw platform::EAbort();
    }
    Report(stage, FTally.Follow(fileName, header.LocalHeaderOffset, position), fileName);
}

void TArchiveJob::TReporter::Report(TWorkStage stage, std::int64_t done, const std::string& fileName)
{
    const auto now = std::chrono::steady_clock::now();
    // A report inside the interval is dropped, not kept for later, so the last one of a stage may
    // stop short of its end.
    if (stage == FStage && now - FLastReport < REPORT_INTERVAL)
        return;
    FStage = stage;
    FLastReport = now;
    const std::int64_t total = FTally.Total() + FStepShare;
    // Capturing by reference works because Post runs this function before it returns.
    FJob.Post([&](TMailbox& mailbox) {
        mailbox.HasProgress = true;
        mailbox.Done = done;
        mailbox.Total = total;
        mailbox.Stage = stage;
        mailbox.FileName = fileName;
    });
}

TArchiveJob::TArchiveJob(TPoster post, TProgressHandler onProgress, TCancellableHandler onCancellable,
                         TFinishedHandler onFinished)
    : FPost(std::move(post)), FOnProgress(std::move(onProgress)), FOnCancellable(std::move(onCancellable)),
      FOnFinished(std::move(onFinished))
{
}

TArchiveJob::~TArchiveJob()
{
    // News still on its way to the window's thread is dropped: FAlive goes with this object.
    Cancel();
    if (FWorker.joinable())
        FWorker.join();
}

void TArchiveJob::Start(TWork work)
{
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (FWorker.joinable())
        throw std::logic_error("an archive job is already running");
    {
        const std::lock_guard<std::mutex> lock(FCancelLock);
        FCancelled = false;
        FCancellable = true;
    }
    {
        const std::lock_guard<std::mutex> lock(FMailboxLock);
        FMailbox = TMailbox();
    }
    FWorker = std::thread([this, work = std::move(work)] { RunOnWorker(work); });
}

bool TArchiveJob::Cancel()
{
    const std::lock_guard<std::mutex> lock(FCancelLock);
    if (!FCancellable)
        return false;
    // Only a request: the worker notices it at its next progress event or in
    // SetCancellable(false).
    FCancelled = true;
    return true;
}

void TArchiveJob::RunOnWorker(const TWork& work)
{
    std::exception_ptr failure;
    try {
        TReporter reporter(*this);
        work(reporter);
    } catch (...) {
        // An exception leaving the thread's function would terminate the process, so it travels in
        // the mailbox, EAbort included.
        failure = std::current_exception();
    }
    Post([&](TMailbox& mailbox) {
        mailbox.Finished = true;
        mailbox.Failure = failure;
    });
}

void TArchiveJob::Post(const std::function<void(TMailbox&)>& news)
{
    {
        const std::lock_guard<std::mutex> lock(FMailboxLock);
        // Runs with the mailbox locked, so news must not call Post itself.
        news(FMailbox);
    }
    // Everything crossing between the threads goes through the mailbox and its lock; the
    // window's thread is only asked to look, and takes whatever news has come by then.
    FPost([this, alive = std::weak_ptr<int>(FAlive)] {
        if (!alive.expired())
            Deliver();
    });
}

void TArchiveJob::Deliver()
{
    TMailbox news;
    {
        const std::lock_guard<std::mutex> lock(FMailboxLock);
        // One look may take the news of several posts; the later looks then find an empty mailbox
        // and call no handler. The handlers run after the lock is released, so they don't hold up
        // the worker.
        news = std::exchange(FMailbox, TMailbox());
    }
    if (news.HasProgress)
        FOnProgress(news.Done, news.Total, news.Stage, news.FileName);
    if (news.CancellableChanged)
        FOnCancellable(news.Cancellable);
    if (news.Finished) {
        // The worker has nothing left to do but end.
        FWorker.join();
        // Called after the join, so Running() is already false and the handler may start new work.
        FOnFinished(news.Failure);
    }
}

} // namespace app
