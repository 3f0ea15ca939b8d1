// compactador-cli pack [-0] ARCHIVE [--] FILE...  |  pack [-0] ARCHIVE --from LIST
#include "commands/archive_commands.h"
#include "cli/cancel_requests.h"
#include "cli/commands.h"
#include "platform/console.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

struct TPackRequest {
    zip::TZipCompression Method = zip::zcDeflate;
    std::string Archive;
    std::vector<std::string> Files;
    std::string ListFile; // set for --from
};

// "--" ends the options wherever they may stand: before ARCHIVE (an archive named "-x.zip")
// and before the FILEs (a file named "-notes.txt" or "--from").
TPackRequest ParsePackArguments(const TArguments& args)
{
    TPackRequest request;
    std::size_t next = 0;
    if (next < args.size() && args[next] == "-0") {
        request.Method = zip::zcStored;
        ++next;
    }
    const bool archiveAfterOptionsEnd = next < args.size() && args[next] == "--";
    if (archiveAfterOptionsEnd)
        ++next;
    if (next >= args.size())
        throw EUsageError("pack needs an ARCHIVE");
    if (!archiveAfterOptionsEnd && args[next].starts_with('-'))
        throw EUsageError("unknown option for pack: " + args[next]);
    request.Archive = args[next++];
    const bool filesAfterOptionsEnd = archiveAfterOptionsEnd || (next < args.size() && args[next] == "--");
    if (!archiveAfterOptionsEnd && filesAfterOptionsEnd)
        ++next;
    if (!filesAfterOptionsEnd && next < args.size() && args[next] == "--from") {
        if (args.size() - next != 2)
            throw EUsageError("--from takes exactly one LIST");
        request.ListFile = args[next + 1];
        return request;
    }
    request.Files.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    if (request.Files.empty())
        throw EUsageError("pack needs at least one FILE, or --from LIST");
    if (!filesAfterOptionsEnd && std::find(request.Files.begin(), request.Files.end(), "--from") != request.Files.end())
        throw EUsageError("--from comes right after ARCHIVE, in place of the FILEs");
    return request;
}

// One line on a terminal's stderr, rewritten as each file's data is copied.
class TProgressLine {
public:
    ~TProgressLine()
    {
        if (FShown)
            std::fputc('\n', stderr);
    }

    void Show(const std::string& fileName, const zip::TZipHeader& header, std::int64_t position)
    {
        const std::int64_t total = header.UncompressedSize;
        const std::int64_t percent = total == 0 ? 100 : std::clamp<std::int64_t>(position * 100 / total, 0, 100);
        if (FShown && fileName == FLastFile && percent == FLastPercent)
            return;
        FLastFile = fileName;
        FLastPercent = percent;
        std::fprintf(stderr, "\r\033[K%s %3lld%%", fileName.c_str(), static_cast<long long>(percent));
        std::fflush(stderr);
        FShown = true;
    }

private:
    bool FShown = false;
    std::string FLastFile;
    std::int64_t FLastPercent = -1;
};

} // namespace

int RunPack(const TArguments& args)
{
    const TPackRequest request = ParsePackArguments(args);
    // The list is read before the archive is created, so a missing list replaces nothing;
    // nor does a list that is the archive itself.
    if (!request.ListFile.empty())
        commands::RefuseDestinationAsSource(request.Archive, request.ListFile);
    const std::vector<std::string> sources =
        request.ListFile.empty() ? request.Files : commands::ReadSourceListFile(request.ListFile);
    TProgressLine progressLine;
    const bool showProgress = platform::StandardErrorIsTerminal();
    // Taken once the list is read: until then a request ends the process, with nothing
    // made yet (and a list that is a FIFO nobody writes can still be left with Ctrl-C).
    TCancelRequests cancel;
    // Every progress event is a point where a cancel may stop the pack, shown or not.
    zip::TZipProgressEvent onProgress = [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader& header,
                                            std::int64_t position) {
        cancel.StopIfRequested();
        if (showProgress)
            progressLine.Show(fileName, header, position);
    };
    commands::PackFiles(request.Archive, sources, request.Method, std::move(onProgress));
    return 0;
}

} // namespace cli
