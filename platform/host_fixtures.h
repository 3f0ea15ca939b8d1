// Situations on the host that tests set up for the engine to meet: a small volume that
// fills up, special files, few open files allowed, and a shell command to read from. Only
// the tests link this; the programs never do. Each host implements what it has; the rest
// reports "not here".
#pragma once

#include <cstdio>
#include <string>

namespace platform::fixtures {

// A small in-memory volume mounted over folder while the object lives (a tmpfs; options as
// mount takes them, e.g. "size=64k,nr_inodes=1"). Mounted() is false where the host does
// not allow it (not root, no tmpfs, Windows), so the test can skip.
class TSmallVolume {
public:
    TSmallVolume(const std::string& folder, const std::string& options);
    ~TSmallVolume();
    TSmallVolume(const TSmallVolume&) = delete;
    TSmallVolume& operator=(const TSmallVolume&) = delete;

    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted = false;
};

// Makes a named pipe (FIFO) at path; false where the host has none or it fails.
bool MakeNamedPipe(const std::string& path);

// A listening local (Unix domain) socket bound to path while the object lives.
class TLocalSocket {
public:
    explicit TLocalSocket(const std::string& path);
    ~TLocalSocket();
    TLocalSocket(const TLocalSocket&) = delete;
    TLocalSocket& operator=(const TLocalSocket&) = delete;

    bool Bound() const { return FBound; }

private:
    int FHandle = -1;
    bool FBound = false;
};

// The process may have at most count files open while the object lives (the soft limit
// of open descriptors); the old limit is put back afterwards. Lowered() is false where the
// host has no such small limit (Windows) or refuses, so the test can skip.
class TOpenFileLimit {
public:
    explicit TOpenFileLimit(unsigned count);
    ~TOpenFileLimit();
    TOpenFileLimit(const TOpenFileLimit&) = delete;
    TOpenFileLimit& operator=(const TOpenFileLimit&) = delete;

    bool Lowered() const { return FLowered; }

private:
    unsigned long long FOldLimit = 0;
    bool FLowered = false;
};

// A command line run through the host's shell, its standard output read through File().
class TCommandPipe {
public:
    explicit TCommandPipe(const std::string& commandLine);
    ~TCommandPipe();
    TCommandPipe(const TCommandPipe&) = delete;
    TCommandPipe& operator=(const TCommandPipe&) = delete;

    // Null when the command could not be started.
    std::FILE* File() const { return FFile; }
    // Waits for the command to end: its exit code, -1 when it did not exit by itself.
    int Close();

private:
    std::FILE* FFile;
};

// A path that the host's file functions open as a device, not as a file: on Windows a name
// it keeps for one, in folder ("NUL.txt"); elsewhere, where no name in a folder is one,
// the null device itself.
std::string DevicePathIn(const std::string& folder);

// The host's error codes for the failures tests provoke, so that one test can expect the
// system's own text on every host.
struct THostErrorCodes {
    int MissingFile;      // the file does not exist
    int MissingFolder;    // a folder on the file's path does not exist
    int FolderAsFile;     // a folder opened or created as a file
    int ReadOnlyFile;     // a read-only file opened for writing
    int FileOnFolderPath; // a file stands where a folder on the path should be
    int FileAsNewFolder;  // a folder is made where a file already is
    int NoSpace;          // the volume is full
};
const THostErrorCodes& HostErrorCodes();

} // namespace platform::fixtures
