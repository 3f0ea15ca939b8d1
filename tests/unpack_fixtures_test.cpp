// Archives made by the peer tools (tests/fixtures, see make_fixtures.sh) unpack to the
// same tree as unzip gives, list the same names, sizes and CRC-32s as Python's zipfile
// reports, and pass the test command.
#include "commands/archive_commands.h"
#include "support/file_tree.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

namespace {

using namespace testing_support;

struct TFixtureCase {
    const char* Archive;
    // Names that unzip writes differently, with the name this engine writes instead: an
    // entry without bit 11 and without a Unicode path is code page 437 here, while unzip
    // writes the raw bytes of an entry made on Unix.
    std::vector<std::pair<std::string, std::string>> EngineNames;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TFixtureCase& c, std::ostream* os)
{
    *os << c.Archive;
}

const TFixtureCase FIXTURE_CASES[] = {
    {"infozip.zip", {{"Relatório.txt", "Relat├│rio.txt"}}},
    {"infozip_stream.zip", {}},
    {"sevenzip.zip", {}},
    {"bsdtar.zip", {}},
    {"python_stream.zip", {}},
    {"python_cp437.zip", {{"Relat\xA2rio.txt", "Relatório.txt"}, {"pasta/\x80" "edilha.txt", "pasta/Çedilha.txt"}}},
};

class FixtureArchive : public ::testing::TestWithParam<TFixtureCase> {
protected:
    static void SetUpTestSuite()
    {
        // Packed dates are local times; both sides read them in the same zone.
        ::setenv("TZ", "UTC", 1);
    }
    std::string Archive() const { return FixturePath(GetParam().Archive); }
};

std::map<std::string, TTreeItem> WithEngineNames(std::map<std::string, TTreeItem> tree,
                                                 const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& [peerName, engineName] : names) {
        auto node = tree.extract(peerName);
        EXPECT_FALSE(node.empty()) << "unzip did not write " << peerName;
        if (!node.empty()) {
            node.key() = engineName;
            tree.insert(std::move(node));
        }
    }
    return tree;
}

TEST_P(FixtureArchive, UnpacksToTheSameFilesBytesAndTimesAsUnzip)
{
    ASSERT_TRUE(HasProgram("unzip"));
    const TTempDir temp;
    const std::string ours = temp / "ours";
    const std::string peer = temp / "peer";
    commands::UnpackArchive(Archive(), ours);
    const auto unzip = RunCommand("TZ=UTC unzip -qq -o " + ShellQuote(Archive()) + " -d " + ShellQuote(peer));
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Errors;

    const auto ourTree = ReadTree(ours);
    const auto peerTree = WithEngineNames(ReadTree(peer), GetParam().EngineNames);
    ASSERT_EQ(TreeNames(ourTree), TreeNames(peerTree));
    for (const auto& [name, item] : ourTree) {
        const TTreeItem& expected = peerTree.at(name);
        EXPECT_EQ(item.Bytes, expected.Bytes) << name;
        // Folder entries get no times; files get the packed time, which has 2 s steps.
        if (!item.IsFolder) {
            EXPECT_LE(std::abs(item.ModifiedSeconds - expected.ModifiedSeconds), 2) << name;
        }
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "size<TAB>crc<TAB>name" from a list line: size, packed size, method, date, crc, name.
std::string SizeCrcName(const std::string& listLine)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t tab = listLine.find('\t', start);
        fields.push_back(listLine.substr(start, tab - start));
        start = tab + 1;
    }
    return fields[0] + "\t" + fields[4] + "\t" + listLine.substr(start);
}

TEST_P(FixtureArchive, ListShowsTheNamesSizesAndCrcsPythonReports)
{
    const auto list = RunCommand(ShellQuote(CliPath()) + " list " + ShellQuote(Archive()));
    ASSERT_EQ(list.ExitCode, 0) << list.Errors;
    const auto python = RunCommand("python3 -c 'import sys, zipfile\n"
                                   "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                   "    print(f\"{i.file_size}\\t{i.CRC:08x}\\t{i.filename}\")' " +
                                   ShellQuote(Archive()));
    ASSERT_EQ(python.ExitCode, 0) << python.Errors;

    std::vector<std::string> ours;
    for (const auto& line : Lines(list.Output))
        ours.push_back(SizeCrcName(line));
    EXPECT_EQ(ours, Lines(python.Output));
}

TEST_P(FixtureArchive, PassesTheTestCommand)
{
    const auto test = RunCommand(ShellQuote(CliPath()) + " test " + ShellQuote(Archive()));
    EXPECT_EQ(test.ExitCode, 0) << test.Output << test.Errors;
    EXPECT_NE(test.Output.find("No errors"), std::string::npos) << test.Output;
}

INSTANTIATE_TEST_SUITE_P(PeerTools, FixtureArchive, ::testing::ValuesIn(FIXTURE_CASES),
                         [](const auto& info) {
                             std::string name = info.param.Archive;
                             return name.substr(0, name.find('.'));
                         });

// ---- shapes the peer tools make on request --------------------------------------------

struct TPeerShapeCase {
    const char* Name;
    const char* Program; // the tool that makes it
    // Run in a folder holding src/ (a.txt, b.txt, d/c.txt); makes archive.zip there.
    const char* Commands;
    // Bytes the archive must hold for the case to mean anything ("" for none).
    std::string MustHold;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TPeerShapeCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TPeerShapeCase PEER_SHAPE_CASES[] = {
    {"InfoZipWithArchiveComment", "zip",
     "cd src && zip -q -r ../archive.zip . && echo 'archive comment' | zip -q -z ../archive.zip", ""},
    // A self-extractor: a program, then the archive, its offsets counted from the start of
    // the file (zip -A).
    {"InfoZipAfterAProgram", "zip",
     "(cd src && zip -q -r ../plain.zip .) && head -c 4000 /dev/zero | tr '\\0' 'M' > archive.zip && "
     "cat plain.zip >> archive.zip && zip -q -A archive.zip",
     "MMMM"},
    {"BsdtarWithZip64EndRecords", "bsdtar", "bsdtar --format zip --options zip:zip64 -cf archive.zip -C src .",
     std::string("PK\x06\x06", 4)},
    {"PythonWithoutEntries", "python3", "python3 -c 'import zipfile; zipfile.ZipFile(\"archive.zip\", \"w\").close()'",
     ""},
    {"PythonWithoutEntriesWithComment", "python3",
     "python3 -c 'import zipfile\nwith zipfile.ZipFile(\"archive.zip\", \"w\") as z: z.comment = b\"none\"'", ""},
};

class PeerShape : public ::testing::TestWithParam<TPeerShapeCase> {};

TEST_P(PeerShape, OpensWithTheNamesPythonReadsAndPassesTheTestCommand)
{
    const TPeerShapeCase& c = GetParam();
    ASSERT_TRUE(HasProgram(c.Program));
    const TTempDir temp;
    const std::string folder = temp.Path().string();
    std::filesystem::create_directories(temp.Path() / "src/d");
    WriteFileText(temp / "src/a.txt", "alpha\n");
    WriteFileText(temp / "src/b.txt", std::string(3000, 'b'));
    WriteFileText(temp / "src/d/c.txt", "gamma\n");
    const auto made = RunCommand("cd " + ShellQuote(folder) + " && " + c.Commands);
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    const std::string archive = temp / "archive.zip";
    const platform::TBytes bytes = ReadFileBytes(archive);
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), c.MustHold.begin(), c.MustHold.end()), bytes.end());

    const auto python = RunCommand("python3 -c 'import sys, zipfile\n"
                                   "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)' " +
                                   ShellQuote(archive));
    ASSERT_EQ(python.ExitCode, 0) << python.Errors;
    zip::TZipFile zip;
    ASSERT_NO_THROW(zip.Open(archive, zip::zmRead));
    EXPECT_EQ(zip.FileNames(), Lines(python.Output));
    zip.Close();

    const auto test = RunCommand(ShellQuote(CliPath()) + " test " + ShellQuote(archive));
    EXPECT_EQ(test.ExitCode, 0) << test.Output << test.Errors;
}

INSTANTIATE_TEST_SUITE_P(PeerTools, PeerShape, ::testing::ValuesIn(PEER_SHAPE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
