// The platform layer where POSIX hosts differ: errno texts, permission bits, '/' paths.
#include "platform/date_time.h"
#include "platform/directory_handle.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::ErrorOf;
using testing_support::TTempDir;

// Checks file opening, path handling and refused writes against the real POSIX system, mostly by
// comparing whole error messages. Such a message joins a fixed prefix, the quoted path and the
// system's reason, and ErrorOf collects it from a lambda that does nothing but construct a stream.
// Two helpers change the surroundings for as long as they live: one forks a child that keeps a
// file locked, the other ignores SIGPIPE. Each has to be constructed before the stream it affects,
// and undoes its change when the scope ends.
TEST(FileStream, OpenFailuresNameTheAbsolutePathAndSystemText)
{
    TTempDir dir;
    const std::string relative = "missing-file-for-test.bin";
    EXPECT_EQ(ErrorOf([&] { TFileStream s(relative, TFileOpenMode::fmOpenRead); }),
              "Cannot open file \"" + ExpandFileName(relative) + "\". No such file or directory");
    EXPECT_EQ(ErrorOf([&] { TFileStream s(dir.Path().string(), TFileOpenMode::fmCreate); }),
              "Cannot create file \"" + dir.Path().string() + "\". Is a directory");
    EXPECT_EQ(ErrorOf([&] { TFileStream s(dir / "no/such/folder/x.zip", TFileOpenMode::fmCreate); }),
              "Cannot create file \"" + (dir / "no/such/folder/x.zip") + "\". No such file or directory");
}

TEST(FileStream, ReadOnlyFileIsNotReplacedEvenByRoot)
{
    TTempDir dir;
    const std::string path = dir / "locked.txt";
    testing_support::WriteFileText(path, "keep");
    ::chmod(path.c_str(), 0444);
    // Root passes the kernel's permission check on a 0444 file, so under root this refusal has to
    // come from the stream code looking at the mode bits itself.
    EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmCreate); }),
              "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(testing_support::ReadFileText(path), "keep");
}

// Swapping is what sets an installed file aside on Linux; a swap that cannot be made must
// say so and change nothing, and one that half-happened is not possible.
TEST(DirectoryHandle, ExchangeSwapsTwoNamesAndRefusesAMissingOneWithNothingChanged)
{
    TTempDir temp;
    testing_support::WriteFileText(temp / "old", "old file");
    testing_support::WriteFileText(temp / "new", "new file");
    symlink("old", (temp / "link").c_str());
    const TDirectoryHandle folder = TDirectoryHandle::Open(temp.Path().string(), false);
    ASSERT_TRUE(folder.ExchangeClosedFiles("new", "old"));
    EXPECT_EQ(testing_support::ReadFileText(temp / "old"), "new file");
    EXPECT_EQ(testing_support::ReadFileText(temp / "new"), "old file");
    // A link swaps as itself, not what it leads to.
    ASSERT_TRUE(folder.ExchangeClosedFiles("link", "new"));
    EXPECT_EQ(testing_support::ReadFileText(temp / "link"), "old file");
    char text[8] = {};
    EXPECT_EQ(readlink((temp / "new").c_str(), text, sizeof text - 1), 3);
    EXPECT_STREQ(text, "old");
    EXPECT_EQ(ErrorOf([&] { folder.ExchangeClosedFiles("missing", "old"); }),
              ErrorOf([&] { throw EFCreateError(temp / "old", ENOENT); }));
    EXPECT_EQ(testing_support::ReadFileText(temp / "old"), "new file");
}

TEST(Paths, ExpandAndSplit)
{
    EXPECT_EQ(ExpandFileName("/a/./b/../c//d"), "/a/c/d");
    EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
    EXPECT_EQ(ExpandFileName("/.."), "/");
    EXPECT_EQ(ExtractFileName("/dados/Nota Fiscal.pdf"), "Nota Fiscal.pdf");
    // Backslash and colon are ordinary name characters here, so a Windows path holds no separator
    // and comes back whole.
    EXPECT_EQ(ExtractFileName("C:\\dados\\a.txt"), "C:\\dados\\a.txt");
    EXPECT_EQ(ExtractFilePath("/dados/a.txt"), "/dados/");
    EXPECT_EQ(ExtractFilePath("a.txt"), "");
}

namespace {

// A child process that holds an exclusive lock on a file until this object is destroyed.
class TLockingProcess {
public:
    // Returns once the child has answered over the first pipe, so a lock reported by Holding() is
    // already in place. If a pipe or the fork fails, FHolding stays false.
    explicit TLockingProcess(const std::string& path)
    {
        int locked[2];
        if (::pipe(locked) != 0 || ::pipe(FRelease) != 0)
            return;
        FChild = ::fork();
        if (FChild == 0) {
            ::close(FRelease[1]);
            // The child has closed its copy of the release pipe's write end. With that copy open,
            // its later read would never see end of file, and the destructor would wait for ever.
            const int file = ::open(path.c_str(), O_RDWR);
            const bool holding = file >= 0 && ::flock(file, LOCK_EX) == 0;
            char signal = holding ? 'y' : 'n';
            // Holds the lock until the parent closes its end of the release pipe.
            const bool told = ::write(locked[1], &signal, 1) == 1;
            ::_exit(told && ::read(FRelease[0], &signal, 1) >= 0 ? 0 : 1);
        }
        char signal = 'n';
        // FChild is tested first: without a child nobody writes the byte, and as this process
        // still has locked[1] open, the read would never return.
        FHolding = FChild > 0 && ::read(locked[0], &signal, 1) == 1 && signal == 'y';
        ::close(locked[0]);
        ::close(locked[1]);
    }
    // The write end must be closed before waiting: the child's read then returns 0, it exits, and
    // its lock goes with its descriptor.
    ~TLockingProcess()
    {
        ::close(FRelease[1]);
        ::close(FRelease[0]);
        // After a failed fork FChild is -1, which waitpid would take to mean any child of this
        // process.
        if (FChild > 0)
            ::waitpid(FChild, nullptr, 0);
    }
    TLockingProcess(const TLockingProcess&) = delete;
    TLockingProcess& operator=(const TLockingProcess&) = delete;

    bool Holding() const { return FHolding; }

private:
    int FRelease[2] = {-1, -1};
    pid_t FChild = -1;
    bool FHolding = false;
};

} // namespace

TEST(FileStream, FileLockedByAnotherProcessIsReportedAsInUse)
{
    TTempDir dir;
    const std::string path = dir / "busy.bin";
    testing_support::WriteFileText(path, "in use");
    // flock is advisory, so the system itself would still open the file; the in-use error depends
    // on the stream code respecting the lock.
    const TLockingProcess other(path);
    ASSERT_TRUE(other.Holding());
    const std::string inUse = "The process cannot access the file because it is being used by another process";
    EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmOpenRead); }),
              "Cannot open file \"" + path + "\". " + inUse);
    EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmOpenReadWrite); }),
              "Cannot open file \"" + path + "\". " + inUse);
    EXPECT_EQ(ErrorOf([&] { TFileStream s(path, TFileOpenMode::fmCreate); }),
              "Cannot create file \"" + path + "\". " + inUse);
    // The refused fmCreate must not have truncated the file before it noticed the lock.
    EXPECT_EQ(testing_support::ReadFileText(path), "in use");
}

namespace {

// A write the system refuses keeps the system's code behind the fixed text, so that a
// full device and a pipe nobody reads any more can be told apart.
struct TRefusedWrite {
    const char* Name;
    int (*Open)(); // a descriptor to write to, -1 when it cannot be had
    int Code;
};

int OpenFullDevice()
{
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

int OpenPipeWithoutReader()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    ::close(ends[0]);
    // With the read end closed, a write to this end fails with EPIPE, provided SIGPIPE does not
    // end the process first.
    return ends[1];
}

const TRefusedWrite REFUSED_WRITES[] = {
    {"/dev/full", OpenFullDevice, ENOSPC},
    {"pipe without reader", OpenPipeWithoutReader, EPIPE},
};

// SIGPIPE ignored while the object lives, so that a write to a closed pipe fails with EPIPE
// instead of ending the process.
class TIgnoredBrokenPipe {
public:
    TIgnoredBrokenPipe()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &FOld);
    }
    ~TIgnoredBrokenPipe() { ::sigaction(SIGPIPE, &FOld, nullptr); }
    TIgnoredBrokenPipe(const TIgnoredBrokenPipe&) = delete;
    TIgnoredBrokenPipe& operator=(const TIgnoredBrokenPipe&) = delete;

private:
    struct sigaction FOld {};
};

} // namespace

TEST(FileStream, RefusedWritesKeepTheSystemCodeBehindTheFixedText)
{
    const TIgnoredBrokenPipe ignored;
    const TBytes bytes(100, 0x61);
    for (const TRefusedWrite& c : REFUSED_WRITES) {
        SCOPED_TRACE(c.Name);
        const int handle = c.Open();
        ASSERT_GE(handle, 0);
        // The name is a label for an already open descriptor; it comes back below as the path in
        // the error's cause.
        TFileStream stream(handle, c.Name);
        try {
            stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& error) {
            EXPECT_STREQ(error.what(), SWriteError);
            ASSERT_TRUE(error.Cause().has_value());
            EXPECT_EQ(error.Cause()->Code, c.Code);
            EXPECT_EQ(error.Cause()->Path, c.Name);
        }
    }
}

// Local times are turned into UTC by the offset of the conversion before where it holds,
// and by mktime otherwise: in a sequence that crosses the changes of a zone's rule (the gap
// of spring, the hour that comes twice in autumn, another year, another zone), every
// result is mktime's.
TEST(DateTime, LocalTimesConvertAsMktimeConvertsThemAcrossTheZonesRules)
{
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    struct TCase {
        const char* Zone;
        TDateTime Local;
    };
    const TCase cases[] = {
        {"Europe/Lisbon", {2026, 3, 28, 12, 0, 0, 0}},  // winter
        {"Europe/Lisbon", {2026, 3, 29, 0, 30, 0, 0}},  // hours before the gap
        {"Europe/Lisbon", {2026, 3, 29, 1, 30, 0, 0}},  // in the gap
        {"Europe/Lisbon", {2026, 3, 29, 2, 30, 0, 0}},  // summer
        {"Europe/Lisbon", {2026, 10, 25, 0, 30, 0, 0}}, // before the hour that comes twice
        {"Europe/Lisbon", {2026, 10, 25, 1, 30, 0, 0}}, // that hour, after a summer time
        {"Europe/Lisbon", {2026, 10, 26, 2, 30, 0, 0}}, // winter
        {"Europe/Lisbon", {2026, 10, 25, 1, 30, 0, 0}}, // that hour, after a winter time
        {"Europe/Lisbon", {1995, 7, 1, 8, 0, 0, 0}},    // another offset in another year
        {"Europe/Lisbon", {2026, 7, 1, 8, 0, 0, 0}},
        {"America/Sao_Paulo", {2026, 7, 2, 8, 0, 0, 0}}, // another zone, set since
        {"America/Sao_Paulo", {2018, 11, 4, 0, 30, 0, 0}},
        {"UTC", {2026, 7, 2, 8, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        ::setenv("TZ", c.Zone, 1);
        const std::optional<std::int64_t> ours = LocalToUnixTime(c.Local);
        std::tm parts{};
        parts.tm_year = c.Local.Year - 1900;
        parts.tm_mon = c.Local.Month - 1;
        parts.tm_mday = c.Local.Day;
        parts.tm_hour = c.Local.Hour;
        parts.tm_min = c.Local.Minute;
        parts.tm_sec = c.Local.Second;
        parts.tm_isdst = -1;
        const std::time_t expected = ::mktime(&parts);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(*ours, static_cast<std::int64_t>(expected))
            << c.Zone << " " << c.Local.Year << "-" << c.Local.Month << "-" << c.Local.Day << " " << c.Local.Hour << ":"
            << c.Local.Minute;
    }
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
