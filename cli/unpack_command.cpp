// compactador-cli unpack [ARCHIVE FOLDER]: every entry extracted under FOLDER; without
// arguments, the fixed update archive into the fixed extraction folder.
#include "commands/archive_commands.h"
#include "cli/cancel_requests.h"
#include "cli/commands.h"
#include "platform/console.h"

#include <cstdio>

namespace cli {

namespace {

// One line on a terminal's stderr: the file being written and the bytes written so far.
class TUnpackProgressLine {
public:
    ~TUnpackProgressLine()
    {
        if (FShown)
            std::fputc('\n', stderr);
    }

    void Show(const std::string& fileName, std::int64_t position)
    {
        std::fprintf(stderr, "\r\033[K%s %lld bytes", fileName.c_str(), static_cast<long long>(position));
        std::fflush(stderr);
        FShown = true;
    }

private:
    bool FShown = false;
};

} // namespace

int RunUnpack(const TArguments& args)
{
    if (!args.empty() && args.size() != 2)
        throw EUsageError("unpack takes ARCHIVE and FOLDER, or nothing");
    TUnpackProgressLine progressLine;
    const bool showProgress = platform::StandardErrorIsTerminal();
    TCancelRequests cancel;
    // Every progress event is a point where a cancel may stop the install, shown or not.
    zip::TZipProgressEvent onProgress = [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&,
                                            std::int64_t position) {
        cancel.StopIfRequested();
        if (showProgress)
            progressLine.Show(fileName, position);
    };
    // Once the files are being moved into place, the install runs to its end.
    const auto onPlacing = [&cancel] { cancel.RefuseFromNowOn(); };
    if (args.empty())
        commands::UnpackArchive(commands::UPDATE_ARCHIVE_PATH, commands::UPDATE_EXTRACTION_FOLDER, std::move(onProgress),
                                onPlacing);
    else
        commands::UnpackArchive(args[0], args[1], std::move(onProgress), onPlacing);
    return 0;
}

} // namespace cli
