/*
 * Rebuilds the steps of an install from the bytes of its record. ReadInstallRecord cuts the stream
 * into lines and hands each whole one to TRecordParser, whose phase and count of unfinished files
 * decide which lines it still accepts. Whatever does not fit ends the reading with EDamagedRecord,
 * so a caller gets steps that agree with one another or none.
 */
#include "commands/install_record_reader.h"

#include "commands/install_names.h"
#include "commands/install_record_format.h"

#include <algorithm>
#include <string>
#include <vector>

namespace commands {

namespace {

[[noreturn]] void Damaged()
{
    throw EDamagedRecord();
}

// Empty fields are kept, n tabs giving n + 1 fields: an empty line gives one empty field, so
// fields[0] exists and TakePhase refuses the line.
std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Takes the whole lines in turn into the steps they tell.
class TRecordParser {
public:
    void Take(const std::string& line)
    {
        if (FSteps.Empty())
            return TakeHeader(line);
        const std::vector<std::string> fields = FieldsOf(line);
        const std::string& step = fields[0];
        if (fields.size() == 1)
            return TakePhase(step);
        if (fields.size() != 3)
            Damaged();
        if (step == "folder")
            TakeFolders(fields[1], fields[2]);
        else if (step == "stage")
            TakeStage(fields[1], fields[2]);
        else if (step == "staged")
            TakeStaged(fields[1], fields[2]);
        else if (step == "moving")
            TakeMoving(fields[1], fields[2]);
        else
            Damaged();
    }

    TInstallSteps Finish()
    {
        if (FSteps.Phase != TInstallPhase::Staging && FUnstaged != 0)
            Damaged();
        return std::move(FSteps);
    }

private:
    void TakeHeader(const std::string& line)
    {
        const std::string header = INSTALL_RECORD_HEADER;
        if (!line.starts_with(header) || !TInstallNames::IsToken(line.substr(header.size())))
            Damaged();
        FSteps.Token = line.substr(header.size());
    }

    // The phases go from Staging to Placing and from there to either Undoing or Complete. Nothing
    // is accepted after those two, as the other lines need Staging or Placing.
    void TakePhase(const std::string& step)
    {
        const TInstallPhase from = FSteps.Phase;
        if (step == "placing" && from == TInstallPhase::Staging && FUnstaged == 0)
            FSteps.Phase = TInstallPhase::Placing;
        else if (step == "undoing" && from == TInstallPhase::Placing)
            FSteps.Phase = TInstallPhase::Undoing;
        else if (step == "complete" && from == TInstallPhase::Placing)
            FSteps.Phase = TInstallPhase::Complete;
        else
            Damaged();
    }

    void RequireStaging() const
    {
        if (FSteps.Phase != TInstallPhase::Staging)
            Damaged();
    }

    void TakeFolders(const std::string& count, const std::string& way)
    {
        RequireStaging();
        const auto made = NumberFromText(count);
        if (!made || *made == 0 || !IsRecordName(way))
            Damaged();
        std::vector<std::size_t> ends;
        // For "a/b/c" the ends are 1, 3 and 5. With a count of 2 the loop below starts at index 1
        // and adds "a/b", then "a/b/c": parents first, which the undo relies on when it walks the
        // list backwards.
        for (std::size_t slash = way.find('/'); slash != std::string::npos; slash = way.find('/', slash + 1))
            ends.push_back(slash);
        ends.push_back(way.size());
        // A count above the number of names would make the subtraction below wrap around.
        if (*made > ends.size())
            Damaged();
        for (std::size_t i = ends.size() - *made; i < ends.size(); ++i)
            FSteps.CreatedFolders.push_back(way.substr(0, ends[i]));
    }

    void TakeStage(const std::string& number, const std::string& target)
    {
        RequireStaging();
        if (NumberFromText(number) != FSteps.Begun.size() || !IsRecordName(target))
            Damaged();
        FSteps.Begun.push_back({target, std::nullopt, false});
        ++FUnstaged;
    }

    void TakeStaged(const std::string& numberText, const std::string& markText)
    {
        RequireStaging();
        const auto number = NumberFromText(numberText);
        const auto mark = MarkFromText(markText);
        // A second staged line for one file is refused, or FUnstaged would fall below the number
        // of files still open.
        if (!number || *number >= FSteps.Begun.size() || !mark || FSteps.Begun[*number].Staged)
            Damaged();
        TBegunFile& begun = FSteps.Begun[*number];
        begun.Staged = *mark;
        --FUnstaged;
        // A later file for the same target takes over the earlier one's entry and keeps its place:
        // if files 0 and 2 are both for "a", Files holds one "a" with number 2. Begun keeps both,
        // so an undo still looks for each.
        const auto earlier = std::find_if(FSteps.Files.begin(), FSteps.Files.end(),
                                          [&](const TInstalledFile& file) { return file.Target == begun.Target; });
        TInstalledFile file;
        file.Target = begun.Target;
        file.Number = *number;
        file.Staged = *mark;
        if (earlier == FSteps.Files.end())
            FSteps.Files.push_back(file);
        else
            *earlier = file;
    }

    void TakeMoving(const std::string& numberText, const std::string& markText)
    {
        if (FSteps.Phase != TInstallPhase::Placing)
            Damaged();
        const auto number = NumberFromText(numberText);
        const auto old = markText == "-" ? std::nullopt : MarkFromText(markText);
        if (!number || (markText != "-" && !old))
            Damaged();
        // Searched by number, not used as an index: Files holds one entry for a target, so the
        // number of a replaced file is not found. A second line for the same file is accepted, and
        // its mark replaces the first.
        const auto file = std::find_if(FSteps.Files.begin(), FSteps.Files.end(),
                                       [&](const TInstalledFile& f) { return f.Number == *number; });
        if (file == FSteps.Files.end())
            Damaged();
        file->Moving = true;
        file->Old = old;
    }

    TInstallSteps FSteps;
    // Begun files whose staged line has not come yet; placing is accepted at 0 only.
    std::size_t FUnstaged = 0;
};

} // namespace

TReadRecord ReadInstallRecord(platform::TStream& record, std::int64_t size)
{
    if (size < 0 || static_cast<std::uint64_t>(size) > MAX_RECORD_BYTES)
        Damaged();
    TRecordParser parser;
    TReadRecord read;
    std::string line;
    // After the whole lines: at most one line cut short, then only zeros.
    bool pastLines = false;
    std::vector<char> buffer(64 * 1024);
    record.SetPosition(0);
    for (std::int64_t offset = 0; offset < size;) {
        const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        record.ReadBuffer(buffer.data(), count);
        for (std::int64_t i = 0; i < count; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (pastLines) {
                if (c != '\0')
                    Damaged();
                continue;
            }
            if (c == '\0') {
                pastLines = true;
            } else if (c != '\n') {
                if (line.size() >= MAX_RECORD_LINE)
                    Damaged();
                line.push_back(c);
            } else {
                parser.Take(line);
                line.clear();
                // Just past the line break: a break at byte 99 gives 100. A line cut short after
                // it is never parsed and lies beyond WholeEnd, so the next note is written over
                // it.
                read.WholeEnd = offset + i + 1;
            }
        }
        offset += count;
    }
    read.Steps = parser.Finish();
    // An install writes its header before anything else: room without one is no record.
    if (read.Steps.Empty() && pastLines)
        Damaged();
    return read;
}

} // namespace commands
