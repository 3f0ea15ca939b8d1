#include "commands/install_record.h"

#include "commands/install_errors.h"
#include "commands/install_record_format.h"
#include "commands/install_record_reader.h"
#include "commands/install_test_hook.h"
#include "platform/text_format.h"

namespace commands {

namespace {

std::string MovingLine(const TInstalledFile& file)
{
    return "moving\t" + std::to_string(file.Number) + "\t" + (file.Old ? MarkText(*file.Old) : std::string("-"));
}

} // namespace

TInstallRecord::TInstallRecord(const platform::TDirectoryHandle& folder, std::string path)
    : FFolder(folder), FPath(std::move(path)), FFile(folder.HoldFile(INSTALL_RECORD_NAME))
{
}

TInstallSteps TInstallRecord::Read()
{
    // A record with another name (a hard link) may be someone else's file: it is never
    // read as a record, nor written.
    if (platform::MarkOf(*FFile).Links != 1)
        SetAside();
    try {
        TReadRecord read = ReadInstallRecord(*FFile, FFile->Size());
        FFile->SetPosition(read.WholeEnd);
        return std::move(read.Steps);
    } catch (const EDamagedRecord&) {
        SetAside();
    }
}

void TInstallRecord::SetAside()
{
    FFolder.RenameHeldFile(*FFile, INSTALL_RECORD_NAME, REJECTED_RECORD_NAME);
    FFile.reset();
    throw EInstallError(
        platform::FormatText(SInstallRecordUntrusted, FPath, FFolder.ChildPath(REJECTED_RECORD_NAME)));
}

void TInstallRecord::Begin(const std::string& token)
{
    // The record found is let go of only once a new one is held in its place; a new
    // file that turns out to have another name too is not written either.
    for (;;) {
        const platform::TFileMark mark = platform::MarkOf(*FFile);
        if (mark.Size == 0 && mark.Links == 1)
            break;
        if (mark.Links != 1)
            SetAside();
        KillInstallHereForTests("record");
        FFolder.RemoveHeldFile(*FFile, INSTALL_RECORD_NAME);
        FFile.reset();
        FFile = FFolder.HoldFile(INSTALL_RECORD_NAME);
    }
    FHeldBack.clear();
    FFile->SetPosition(0);
    Append(INSTALL_RECORD_HEADER + token);
}

void TInstallRecord::Folders(const std::string& way, std::size_t made)
{
    Append("folder\t" + std::to_string(made) + "\t" + way);
}

void TInstallRecord::Stage(std::size_t number, const std::string& target)
{
    Append("stage\t" + std::to_string(number) + "\t" + target);
}

void TInstallRecord::Staged(std::size_t number, const platform::TFileMark& mark)
{
    FHeldBack.append("staged\t" + std::to_string(number) + "\t" + MarkText(mark) + "\n");
}

void TInstallRecord::Placing(const std::vector<TInstalledFile>& files)
{
    Append("placing");
    // Zeros, which a reader takes for the end of the lines, written now where the lines
    // of the moves will go: a moving line per file, a recovery's second one, and the
    // last line ("undoing" or "complete").
    const std::size_t room = (2 * files.size() + 1) * MAX_MOVING_LINE;
    const std::int64_t end = FFile->Position();
    const std::string zeros(room, '\0');
    FFile->WriteBuffer(zeros.data(), static_cast<std::int64_t>(zeros.size()));
    FFile->SetPosition(end);
    FFile->FlushToDisk();
}

void TInstallRecord::Moving(const std::vector<const TInstalledFile*>& files)
{
    if (files.empty())
        return;
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        FHeldBack.append(MovingLine(*files[i]) + "\n");
    Append(MovingLine(*files.back()), true);
}

void TInstallRecord::Undoing()
{
    Append("undoing", true);
}

void TInstallRecord::Complete()
{
    Append("complete", true);
}

void TInstallRecord::Remove()
{
    FHeldBack.clear();
    if (!FFile)
        return;
    KillInstallHereForTests("record");
    FFolder.RemoveHeldFile(*FFile, INSTALL_RECORD_NAME);
    FFile.reset();
}

void TInstallRecord::Append(const std::string& line, bool flush)
{
    std::string lines = std::move(FHeldBack);
    FHeldBack.clear();
    lines.append(line).append("\n");
    KillInstallHereForTests("record");
    FFile->WriteBuffer(lines.data(), static_cast<std::int64_t>(lines.size()));
    if (flush)
        FFile->FlushToDisk();
}

} // namespace commands
