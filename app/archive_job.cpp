#include "app/archive_job.h"

#include "platform/errors.h"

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

void TArchiveJob::TReporter::Follow(const std::string& fileName, const zip::TZipHeader& header,
                                    std::int64_t position)
{
    if (FJob.FCancelled)
        throw platform::EAbort();
    const std::int64_t done = FTally.Follow(fileName, header.LocalHeaderOffset, position);
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastReport < REPORT_INTERVAL)
        return;
    FLastReport = now;
    FJob.Post([&](TMailbox& mailbox) {
        mailbox.HasProgress = true;
        mailbox.Done = done;
        mailbox.Total = FTally.Total();
        mailbox.FileName = QString::fromStdString(fileName);
    });
}

TArchiveJob::TArchiveJob(TProgressHandler onProgress, TFinishedHandler onFinished)
    : FOnProgress(std::move(onProgress)), FOnFinished(std::move(onFinished))
{
}

TArchiveJob::~TArchiveJob()
{
    // A wake-up still queued for this object is dropped with it.
    Cancel();
    if (FWorker.joinable())
        FWorker.join();
}

void TArchiveJob::Start(TWork work)
{
    if (FWorker.joinable())
        throw std::logic_error("an archive job is already running");
    FCancelled = false;
    {
        const std::lock_guard<std::mutex> lock(FMailboxLock);
        FMailbox = TMailbox();
    }
    FWorker = std::thread([this, work = std::move(work)] { RunOnWorker(work); });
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
    // Queued by name, so that everything crossing between the threads goes through the
    // mailbox and its lock (which thread checkers can see) rather than through Qt's
    // internals; news that arrives before the window looks is taken in one go.
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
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
    if (news.Finished) {
        // The worker has nothing left to do but end.
        FWorker.join();
        FOnFinished(news.Failure);
    }
}

} // namespace app
