#include "app/archive_job.h"

#include "platform/errors.h"

#include <stdexcept>
#include <utility>

namespace app {

namespace {

// Often enough to look alive, rarely enough to cost the work nothing.
constexpr std::chrono::milliseconds REPORT_INTERVAL(200);

} // namespace

zip::TZipProgressEvent TArchiveJob::TReporter::Event()
{
    return [this](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader& header, std::int64_t position) {
        Follow(fileName, header, position);
    };
}

void TArchiveJob::TReporter::SetCancellable(bool cancellable)
{
    {
        const std::lock_guard<std::mutex> lock(FJob.FCancelLock);
        if (FJob.FCancellable == cancellable)
            return;
        if (!cancellable && FJob.FCancelled)
            throw platform::EAbort();
        FJob.FCancellable = cancellable;
    }
    FJob.Post([cancellable](TMailbox& mailbox) {
        mailbox.CancellableChanged = true;
        mailbox.Cancellable = cancellable;
    });
}

void TArchiveJob::TReporter::Follow(const std::string& fileName, const zip::TZipHeader& header,
                                    std::int64_t position)
{
    {
        const std::lock_guard<std::mutex> lock(FJob.FCancelLock);
        if (FJob.FCancelled && FJob.FCancellable)
            throw platform::EAbort();
    }
    const std::int64_t done = FTally.Follow(fileName, header.LocalHeaderOffset, position);
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastReport < REPORT_INTERVAL)
        return;
    FLastReport = now;
    FJob.Post([&](TMailbox& mailbox) {
        mailbox.HasProgress = true;
        mailbox.Done = done;
        mailbox.Total = FTally.Total();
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
        news = std::exchange(FMailbox, TMailbox());
    }
    if (news.HasProgress)
        FOnProgress(news.Done, news.Total, news.FileName);
    if (news.CancellableChanged)
        FOnCancellable(news.Cancellable);
    if (news.Finished) {
        // The worker has nothing left to do but end.
        FWorker.join();
        FOnFinished(news.Failure);
    }
}

} // namespace app
