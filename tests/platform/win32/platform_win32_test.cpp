// The Win32 platform layer: real MS-DOS attributes, share modes, drive paths, the
// 248/260-character limits, names folded the Windows way, UTF-16 names and file times.
#include "commands/archive_commands.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "support/file_tree.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace platform;
using namespace testing_support;

namespace {

// Runs the platform layer, and extraction on top of it, against the real Win32 API: one side acts
// through the platform functions and the other checks through direct system calls, or the reverse.
// Paths travel as UTF-8 strings and become wide ones through PathOf just before a system call. The
// fixtures build on each other: the base one owns a temporary folder and resets file attributes
// before it is removed, and the extraction one adds writing an archive there and unpacking it.
// Expected system messages are fetched at run time, so the tests do not depend on the language of
// Windows.
DWORD Win32AttributesOf(const std::string& path)
{
    return ::GetFileAttributesW(PathOf(path).c_str());
}

void SetWin32Attributes(const std::string& path, DWORD attributes)
{
    ASSERT_TRUE(::SetFileAttributesW(PathOf(path).c_str(), attributes));
}

std::string AccessDeniedText()
{
    return SystemErrorText(ERROR_ACCESS_DENIED);
}

// Builds the expected text from the library's own message template, so a change of wording does
// not break the tests, while the entry name still has to match exactly.
std::string OutsideFolderMessage(const std::string& name)
{
    return platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryOutsideFolder), name);
}

// A drive letter that no drive uses.
char MissingDriveLetter()
{
    // Bit 0 stands for drive A, so Z is tested with a shift of 25 and D with a shift of 3. A, B
    // and C are not considered.
    const DWORD drives = ::GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter)
        if ((drives & (1u << (letter - 'A'))) == 0)
            return letter;
    // All letters from D to Z are taken. The caller has to check for 0 before it builds a path
    // from the result.
    return 0;
}

class Win32Files : public ::testing::Test {
protected:
    ~Win32Files() override
    {
        // Read-only, hidden and system files would stop the clean-up.
        for (const auto& item : std::filesystem::recursive_directory_iterator(FTemp.Path()))
            ::SetFileAttributesW(item.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::string File(const std::string& name, const std::string& content = "x")
    {
        const std::string path = FTemp / name;
        WriteFileText(path, content);
        return path;
    }

    // As a member, it is destroyed after the destructor body above has run, so the attributes are
    // already reset when the folder is removed.
    TTempDir FTemp;
};

} // namespace

// ---- attributes -----------------------------------------------------------------------

// Every case carries the archive bit: Wine shows it on every file.
struct TAttributeCase {
    const char* Name;
    DWORD Attributes;
};

class Win32Attributes : public Win32Files, public ::testing::WithParamInterface<TAttributeCase> {};

TEST_P(Win32Attributes, AreReadAndWrittenAsTheFileSystemHoldsThem)
{
    const std::string read = File("read.txt");
    SetWin32Attributes(read, GetParam().Attributes);
    // The mask keeps the low byte, where the MS-DOS bits lie, and drops higher flags the file
    // system may add, such as "not content indexed". A missing result becomes 0, which fails in
    // each case because the archive bit is expected.
    EXPECT_EQ(DosAttributesOf(read).value_or(0) & 0xFF, GetParam().Attributes);

    // The opposite direction uses a fresh file, so that bits set for the reading half cannot make
    // this half pass.
    const std::string written = File("written.txt");
    ASSERT_TRUE(ApplyDosAttributes(written, GetParam().Attributes));
    EXPECT_EQ(Win32AttributesOf(written) & 0xFF, GetParam().Attributes);
}

INSTANTIATE_TEST_SUITE_P(Bits, Win32Attributes,
                         ::testing::Values(TAttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
                                           TAttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                                           TAttributeCase{"System", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
                                           TAttributeCase{"Archive", FILE_ATTRIBUTE_ARCHIVE}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Win32Files, NoAttributesLeaveANormalFile)
{
    const std::string path = File("plain.txt");
    SetWin32Attributes(path, FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(ApplyDosAttributes(path, 0));
    // Looks at the read-only bit alone, since the archive bit may still show on the file.
    EXPECT_EQ(Win32AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(Win32Files, ReadOnlyHiddenAndSystemFilesAndFoldersAreNotReplaced)
{
    for (const DWORD attributes : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        // The attribute's number keeps the files apart: kept1.txt, kept2.txt and kept4.txt.
        const std::string path = File("kept" + std::to_string(attributes) + ".txt", "keep");
        SetWin32Attributes(path, attributes);
        EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmCreate); }),
                  "Cannot create file \"" + path + "\". " + AccessDeniedText());
        SetWin32Attributes(path, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadFileText(path), "keep");
    }
    // A folder in the place of the file gives the same access-denied text, not a message of its
    // own about directories.
    EXPECT_EQ(ErrorOf([&] { TFileStream s(Utf8Of(FTemp.Path()), TFileOpenMode::fmCreate); }),
              "Cannot create file \"" + Utf8Of(FTemp.Path()) + "\". " + AccessDeniedText());
}

// ---- share modes ----------------------------------------------------------------------

TEST_F(Win32Files, ShareModesFollowTheOpenModes)
{
    const std::string path = File("shared.bin");
    const std::string inUse = "Cannot open file \"" + path + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION);
    {
        // Another program writing the file keeps every mode out.
        const HANDLE writer = ::CreateFileW(PathOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        // The writer's handle shares both reading and writing, so the violation comes from the
        // stream's side: its share mode does not admit the write access that was already granted.
        EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmOpenRead); }), inUse);
        ::CloseHandle(writer);
    }
    {
        // A reader lets others read, and keeps writers out.
        TFileStream reader(path, TFileOpenMode::fmOpenRead);
        const HANDLE other = ::CreateFileW(PathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
        ::CloseHandle(other);
        // This handle again shares both ways. It is refused because the open reader does not share
        // writing.
        const HANDLE writer = ::CreateFileW(PathOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    }
}

// ---- names and paths --------------------------------------------------------------------

TEST(Win32Paths, BothSeparatorsAndTheDriveColonSplitPaths)
{
    EXPECT_EQ(ExpandFileName("C:\\a\\.\\b\\..\\c"), "C:\\a\\c");
    EXPECT_EQ(ExpandFileName("C:/a/b/"), "C:\\a\\b\\");
    // The trailing dot and space go, as Windows drops them when it resolves a name.
    EXPECT_EQ(ExpandFileName("C:\\a\\name. "), "C:\\a\\name");
    EXPECT_EQ(ExtractFileName("C:\\dados\\Nota Fiscal.pdf"), "Nota Fiscal.pdf");
    EXPECT_EQ(ExtractFileName("C:/dados/a.txt"), "a.txt");
    EXPECT_EQ(ExtractFileName("C:a.txt"), "a.txt");
    // Splitting keeps the separators as they were written, whereas ExpandFileName turns them into
    // backslashes.
    EXPECT_EQ(ExtractFilePath("C:/dados\\a.txt"), "C:/dados\\");
    // The root keeps its delimiter, because "C:" alone would mean the current folder on that
    // drive.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\"), "C:\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\\\"), "C:\\a");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
}

TEST(Win32Paths, NamesFoldTheirTrailingDotsAndSpaces)
{
    // Dots and spaces are cut from the end only, so " a" keeps its leading space. "." and ".."
    // keep their meaning when just spaces follow, while "..." and ". ." fold to an empty name.
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "a.txt"}, {"a. ", "a"}, {"a . .", "a"}, {" a", " a"}, {".", "."},
        {"..", ".."},       {".. ", ".."}, {". ", "."},   {"...", ""},  {". .", ""},
    };
    for (const auto& [name, folded] : cases)
        EXPECT_EQ(FoldPathName(name), folded) << '"' << name << '"';
}

TEST(Win32Paths, LimitsCountUtf16CharactersAndDrivesMustExist)
{
    // "é" is two bytes of UTF-8 but one UTF-16 character: a path of them that is just under
    // a limit in characters is far over it in bytes.
    const auto accents = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += "\xC3\xA9";
        return text;
    };
    // 3 + 244 = 247 characters pass, although the accents make it 491 bytes; one character more
    // reaches 248 and is refused. The plain letters below meet the same limit, which shows that
    // characters are counted.
    EXPECT_NO_THROW(CheckFolderPath("C:\\" + accents(244)));
    EXPECT_EQ(ErrorOf([&] { CheckFolderPath("C:\\" + accents(245)); }), "The specified path is too long");
    EXPECT_EQ(ErrorOf([&] { CheckFolderPath("C:\\" + std::string(245, 'a')); }), "The specified path is too long");
    EXPECT_NO_THROW(CheckFolderPath("C:\\" + std::string(244, 'a')));
    // Files have the higher limit: 3 + 240 + 16 = 259 characters pass, and 260 are refused.
    EXPECT_NO_THROW(CheckFilePathLength("C:\\" + accents(240) + std::string(16, 'a')));
    EXPECT_EQ(ErrorOf([&] { CheckFilePathLength("C:\\" + accents(240) + std::string(17, 'a')); }),
              "The specified path is too long");
    EXPECT_EQ(ErrorOf([&] { CheckPath("C:\\" + std::string(257, 'a')); }), "The specified path is too long");
    EXPECT_NO_THROW(CheckPath("\\\\?\\C:\\" + std::string(300, 'a')));
    // A colon is accepted only after the drive letter; here it would name an alternate data stream
    // of the file.
    EXPECT_EQ(ErrorOf([&] { CheckPath("C:\\a\\b:stream"); }), "The path format is not supported");
    EXPECT_EQ(ErrorOf([&] { CheckFolderPath("C:\\a:b"); }), "The path format is not supported");
    const char missing = MissingDriveLetter();
    ASSERT_NE(missing, 0);
    EXPECT_EQ(ErrorOf([&] { CheckFolderPath(std::string(1, missing) + ":\\Vordanquelix"); }),
              "The drive cannot be found");
    // A network path has no drive letter to look up, so the drive check does not apply to it.
    EXPECT_NO_THROW(CheckFolderPath("\\\\server\\share\\folder"));
}

TEST_F(Win32Files, NamesOutsideTheAnsiCodePageArriveOnDisk)
{
    // An accented Latin letter, a symbol and Greek letters in one name: no single legacy ANSI code
    // page holds them all, so a conversion through one would lose characters.
    const std::string name = "Relat\xC3\xB3rio \xE2\x98\x83 \xCE\xB1\xCE\xB2.txt";
    const std::string path = FTemp / name;
    {
        TFileStream stream(path, TFileOpenMode::fmCreate);
        stream.WriteBuffer("abc", 3);
    }
    // Asks through the standard library with a wide path, so a name garbled the same way by the
    // stream and by FileExists would still be noticed.
    EXPECT_TRUE(std::filesystem::exists(PathOf(path)));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadFileText(path), "abc");
}

TEST_F(Win32Files, TimesAreSetAsFileTimesPastThe32BitRange)
{
    const std::string path = File("late.txt");
    // Beyond 2147483647, the last second a signed 32-bit count can hold, so a value narrowed on
    // the way could not come back equal.
    const std::int64_t in2040 = 2208988800; // 2040-01-01 00:00:00 UTC
    ASSERT_TRUE(SetFileLastWriteTime(path, in2040));
    EXPECT_EQ(FileLastWriteTime(path), in2040);
    FILETIME created{}, written{};
    const HANDLE file = ::CreateFileW(PathOf(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::GetFileTime(file, &created, nullptr, &written);
    ::CloseHandle(file);
    // The file was created moments ago, so a creation time equal to the 2040 write time means that
    // the call set both. A FILETIME comes in two 32-bit halves, and both are compared.
    EXPECT_EQ(created.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(created.dwHighDateTime, written.dwHighDateTime);
}

TEST(Win32SystemText, ComesFromTheSystemWithoutTrailingFullStopOrLineBreak)
{
    const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
    // Has to hold before back() is called, which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// ---- extraction -------------------------------------------------------------------------

class Win32Extraction : public Win32Files {
protected:
    // Writes the entries to archive.zip in the temporary folder, replacing the one from an earlier
    // call, and unpacks it. Errors pass through to the caller, and the archive file stays behind,
    // so tests that compare folder trees have to allow for it.
    void ExtractAll(const std::vector<TRawEntry>& entries, const std::string& destination)
    {
        const std::string archivePath = FTemp / "archive.zip";
        WriteFileBytes(archivePath, BuildArchive(entries));
        zip::TZipFile archive;
        archive.Open(archivePath, zip::zmRead);
        archive.ExtractAll(destination);
    }
};

class FoldedOutsideName : public Win32Extraction, public ::testing::WithParamInterface<std::string> {};

TEST_P(FoldedOutsideName, IsRefusedBeforeAnythingIsCreated)
{
    // Lies two levels down, so a name that climbs one level would land in "inner", still inside
    // the tree that is compared. Neither folder exists yet, so creating just the destination would
    // show as well.
    const std::string destination = FTemp / "inner\\dest";
    const auto before = ReadTree(FTemp.Path());
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry(GetParam(), "evil")}, destination); }),
              OutsideFolderMessage(GetParam()));
    auto after = ReadTree(FTemp.Path());
    // The helper wrote the archive after the first listing was taken, so it is not a trace of the
    // extraction.
    after.erase("archive.zip");
    EXPECT_EQ(TreeNames(after), TreeNames(before));
}

// The parent folder is disguised with trailing spaces or dots, once after a harmless first step;
// the others are a name that folds to nothing, a drive path and a network path.
INSTANTIATE_TEST_SUITE_P(Names, FoldedOutsideName,
                         ::testing::Values(".. /evil.txt", "..  \\evil.txt", ".. ./evil.txt", "a/../.. /evil.txt",
                                           "... /evil.txt", "C:\\evil.txt", "\\\\server\\share\\evil.txt"));

TEST_F(Win32Extraction, TrailingDotsAndSpacesAreDroppedAsWindowsDoes)
{
    const std::string destination = FTemp / "dest";
    // Both parts of the name are folded: "folder. " becomes "folder" and "name.txt " becomes
    // "name.txt".
    ExtractAll({StoredEntry("folder. /name.txt ", "data")}, destination);
    EXPECT_EQ(ReadFileText(destination + "\\folder\\name.txt"), "data");
}

TEST_F(Win32Extraction, MsDosAttributesAreRestoredAndBlockASecondRun)
{
    const std::string destination = FTemp / "dest";
    TRawEntry readOnly = StoredEntry("ro.txt", "ro");
    // The host system in the entry tells how its external attributes are to be read; marked as
    // MS-DOS, they carry the attribute bits tested below.
    readOnly.MadeBy = MADE_BY_MSDOS;
    readOnly.ExternalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    TRawEntry hidden = StoredEntry("hidden.txt", "h");
    hidden.MadeBy = MADE_BY_MSDOS;
    hidden.ExternalAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ExtractAll({hidden, readOnly}, destination);
    EXPECT_EQ(Win32AttributesOf(destination + "\\ro.txt") & 0xFF, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(Win32AttributesOf(destination + "\\hidden.txt") & 0xFF, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // The hidden file is the first entry, so the second run stops there and the message names it
    // rather than ro.txt.
    EXPECT_EQ(ErrorOf([&] { ExtractAll({hidden, readOnly}, destination); }),
              "Cannot create file \"" + destination + "\\hidden.txt\". " + AccessDeniedText());
}

// Names Windows opens as a device in any folder: refused, the entry and the device named,
// before anything is created for the entry.
struct TDeviceNameCase {
    const char* Name;
    // The device as the entry spells it, in its own letter case and without extension, trailing
    // dots or spaces: "nul.txt" gives "nul".
    const char* Device;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TDeviceNameCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::string DeviceNameMessage(const std::string& name, const std::string& device)
{
    return "The entry \"" + name + "\" uses \"" + device + "\", a device name Windows reserves";
}

class DeviceName : public Win32Extraction, public ::testing::WithParamInterface<TDeviceNameCase> {};

TEST_P(DeviceName, IsRefusedNamingTheEntryBeforeAnythingIsCreated)
{
    const std::string destination = FTemp / "dest";
    const std::string name = GetParam().Name;
    TRawEntry device = StoredEntry(name, "device");
    device.Flag = 0x0800; // the name is UTF-8
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("first.txt", "1"), device}, destination); }),
              DeviceNameMessage(name, GetParam().Device));
    // The entry before the refused one stays extracted. For the refused one not even its folder
    // appears: "sub/COM1.log" leaves no "sub/".
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"archive.zip", "dest/", "dest/first.txt"}));
}

// A device counts in any letter case, as a folder or a file, and before one or more extensions,
// even with spaces or dots in between. The superscript two after LPT counts as a digit too.
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceName,
    ::testing::Values(TDeviceNameCase{"CON", "CON"}, TDeviceNameCase{"nul.txt", "nul"},
                      TDeviceNameCase{"sub/COM1.log", "COM1"}, TDeviceNameCase{"Aux/readme.txt", "Aux"},
                      TDeviceNameCase{"sub\\lpt9.tar.gz", "lpt9"}, TDeviceNameCase{"prn .txt", "prn"},
                      TDeviceNameCase{"NUL. ", "NUL"}, TDeviceNameCase{"com3  . .txt", "com3"},
                      TDeviceNameCase{"LPT\xC2\xB2.txt", "LPT\xC2\xB2"}, TDeviceNameCase{"a/../Con/b.txt", "Con"}));

TEST_F(Win32Extraction, NamesThatOnlyLookLikeDevicesAreExtracted)
{
    const std::string destination = FTemp / "dest";
    // "CONSOLE", "xnul" and "aux_" merely contain a device name, and "com10" has a digit too many.
    // In "nul/../a.txt" the following ".." cancels the device part, which leaves a.txt.
    const std::vector<std::string> names = {"CONSOLE.txt", "com10.txt", "xnul.txt", "aux_/a.txt", "nul/../a.txt"};
    std::vector<TRawEntry> entries;
    for (const std::string& name : names)
        entries.push_back(StoredEntry(name, name));
    ExtractAll(entries, destination);
    for (const char* name : {"CONSOLE.txt", "com10.txt", "xnul.txt", "aux_\\a.txt", "a.txt"})
        EXPECT_TRUE(std::filesystem::is_regular_file(PathOf(destination + "\\" + name))) << name;
}

// The install checks every entry before it stages any: an update with a device name
// changes nothing in the installed folder.
TEST_F(Win32Extraction, UpdateHoldingADeviceNameChangesNothingInTheFolder)
{
    const std::string destination = FTemp / "dest";
    const std::string update = FTemp / "update.zip";
    WriteFileBytes(update, BuildArchive({StoredEntry("a.txt", "installed"), StoredEntry("sub/b.txt", "installed")}));
    commands::UnpackArchive(update, destination);
    const auto installed = ReadTree(destination);

    // The device entry comes last, so an install that checked and replaced one entry at a time
    // would already have changed the three before it.
    WriteFileBytes(update, BuildArchive({StoredEntry("a.txt", "new"), StoredEntry("sub/b.txt", "new"),
                                         StoredEntry("new.txt", "new"), StoredEntry("sub/COM1.log", "device")}));
    EXPECT_EQ(ErrorOf([&] { commands::UnpackArchive(update, destination); }),
              DeviceNameMessage("sub/COM1.log", "COM1"));
    const auto after = ReadTree(destination);
    EXPECT_EQ(TreeNames(after), TreeNames(installed));
    // Equal names alone would not reveal a file overwritten in place, so the contents are compared
    // too.
    EXPECT_EQ(ReadFileText(destination + "\\a.txt"), "installed");
    EXPECT_EQ(ReadFileText(destination + "\\sub\\b.txt"), "installed");
}

TEST(Win32Paths, ADeviceNameIsMadeAbsoluteAsWrittenNotAsItsDevice)
{
    // Windows' own path functions may turn such a name into \\.\NUL, losing the folder and the
    // name as written.
    EXPECT_EQ(ExpandFileName("C:\\a\\NUL.txt"), "C:\\a\\NUL.txt");
    EXPECT_EQ(ExpandFileName("C:\\a\\b\\..\\con"), "C:\\a\\con");
    EXPECT_EQ(ExpandFileName("C:/a/./COM1.log"), "C:\\a\\COM1.log");
    EXPECT_EQ(ExpandFileName("NUL.txt"), IncludeTrailingPathDelimiter(CurrentFolder()) + "NUL.txt");
    // A path already in device form passes through unchanged.
    EXPECT_EQ(ExpandFileName("\\\\.\\NUL"), "\\\\.\\NUL");
}

TEST_F(Win32Extraction, FolderPathLimitIs248Characters)
{
    const std::string destination = FTemp / "dest";
    // The folder name alone is longer than the limit, so the result does not depend on how long
    // the temporary folder's path is.
    const std::string deep = std::string(250, 'd') + "/a.txt";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry(deep, "x")}, destination); }), "The specified path is too long");
}
