#include "commands/install_record.h"

#include "zip/archive/replacement_file.h"

#include <algorithm>
#include <sstream>

namespace commands {

namespace {

constexpr const char* HEADER = "compactador-install 1";

// The fields of one line, split at TABs.
std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// A file name beside a target, as only this program makes them: nothing a damaged or
// foreign record names leads elsewhere.
bool IsNameBeside(const std::string& name)
{
    return zip::IsReplacementName(name) && name.find_first_of("/\\") == std::string::npos;
}

std::string MovingLine(const std::string& target, bool hasOld, const std::string& aside = "")
{
    return "moving\t" + target + (hasOld ? "\told" : "") + (aside.empty() ? "" : "\t" + aside);
}

TInstalledFile* FileFor(TInstallSteps& steps, const std::string& target)
{
    const auto found = std::find_if(steps.Files.begin(), steps.Files.end(),
                                    [&](const TInstalledFile& file) { return file.Target == target; });
    return found == steps.Files.end() ? nullptr : &*found;
}

// Takes in one line; one that does not read as a step is passed over.
void TakeStep(TInstallSteps& steps, const std::vector<std::string>& fields)
{
    const std::string& step = fields[0];
    if (fields.size() == 1 && step == "placing") {
        steps.Placing = true;
        return;
    }
    if (fields.size() < 2 || fields[1].empty())
        return;
    const std::string& target = fields[1];
    if (step == "folder" && fields.size() == 2) {
        steps.CreatedFolders.push_back(target);
    } else if (step == "stage" && fields.size() == 2) {
        steps.StagingTargets.push_back(target);
    } else if (step == "staged" && fields.size() == 4 && IsNameBeside(fields[2]) && IsNameBeside(fields[3])) {
        const TInstalledFile staged{target, fields[2], fields[3]};
        if (TInstalledFile* earlier = FileFor(steps, target))
            *earlier = staged;
        else
            steps.Files.push_back(staged);
    } else if (step == "moving" && (fields.size() <= 3 || (fields.size() == 4 && IsNameBeside(fields[3])))) {
        if (TInstalledFile* file = FileFor(steps, target)) {
            file->Moving = true;
            file->HasOld = fields.size() >= 3 && fields[2] == "old";
            if (fields.size() == 4)
                file->Aside = fields[3];
        }
    } else if (TInstalledFile* file = fields.size() == 2 ? FileFor(steps, target) : nullptr) {
        if (step == "placed")
            file->Moving = file->Placed = true;
        else if (step == "undone")
            file->Moving = file->Placed = false;
    }
}

} // namespace

TInstallRecord::TInstallRecord(const platform::TDirectoryHandle& folder)
    : FFolder(folder), FFile(folder.HoldFile(INSTALL_RECORD_NAME))
{
}

TInstallSteps TInstallRecord::Read()
{
    TInstallSteps steps;
    FFile->SetPosition(0);
    std::string text(static_cast<std::size_t>(FFile->Size()), '\0');
    FFile->ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // A line is taken only whole: a kill may have cut the last one short. What a recovery
    // notes follows the last whole line, over the room made for the moves.
    const std::size_t whole = text.rfind('\n') + 1;
    FFile->SetPosition(static_cast<std::int64_t>(whole));
    std::istringstream lines(text.substr(0, whole));
    std::string line;
    if (!std::getline(lines, line) || line != HEADER)
        return steps;
    while (std::getline(lines, line))
        TakeStep(steps, FieldsOf(line));
    return steps;
}

void TInstallRecord::Begin()
{
    FHeldBack.clear();
    FFile->SetSize(0);
    FFile->SetPosition(0);
    Append(HEADER);
}

void TInstallRecord::Folder(const std::string& folder)
{
    Append("folder\t" + folder);
}

void TInstallRecord::Stage(const std::string& target)
{
    Append("stage\t" + target);
}

void TInstallRecord::Staged(const TInstalledFile& file)
{
    AppendLater("staged\t" + file.Target + "\t" + file.Temporary + "\t" + file.Aside);
}

void TInstallRecord::Placing(const std::vector<TInstalledFile>& files)
{
    Append("placing");
    // Zeros, which a reader passes over as an unfinished line, written now where the
    // lines of the moves will go.
    std::size_t room = 0;
    // A file's moves take two lines, or three when an old file turned up after staging.
    for (const TInstalledFile& file : files)
        room += 3 * (file.Target.size() + 8) + file.Aside.size() + 12;
    const std::int64_t end = FFile->Position();
    const std::string zeros(room, '\0');
    FFile->WriteBuffer(zeros.data(), static_cast<std::int64_t>(zeros.size()));
    FFile->SetPosition(end);
}

void TInstallRecord::Moving(const std::string& target, bool hasOld, const std::string& aside)
{
    Append(MovingLine(target, hasOld, aside));
}

void TInstallRecord::Moving(const std::vector<std::pair<std::string, bool>>& moves)
{
    if (moves.empty())
        return;
    for (std::size_t i = 0; i + 1 < moves.size(); ++i)
        AppendLater(MovingLine(moves[i].first, moves[i].second));
    Append(MovingLine(moves.back().first, moves.back().second));
}

void TInstallRecord::Placed(const std::string& target)
{
    AppendLater("placed\t" + target);
}

void TInstallRecord::Undone(const std::string& target)
{
    Append("undone\t" + target);
}

void TInstallRecord::Remove()
{
    FHeldBack.clear();
    FFolder.RemoveHeldFile(*FFile, INSTALL_RECORD_NAME);
    FFile.reset();
}

void TInstallRecord::Append(const std::string& line)
{
    std::string lines = std::move(FHeldBack);
    FHeldBack.clear();
    lines.append(line).append("\n");
    FFile->WriteBuffer(lines.data(), static_cast<std::int64_t>(lines.size()));
}

void TInstallRecord::AppendLater(const std::string& line)
{
    FHeldBack.append(line).append("\n");
}

} // namespace commands
