// A small tmpfs mounted over a folder for the length of a test, to run out of disk space
// on purpose. Mounting needs root and a host that allows it; Mounted() says whether it
// worked, so that the test can skip otherwise.
#pragma once

#include "support/test_support.h"

#include <string>
#include <unistd.h>

namespace testing_support {

class TTmpfsMount {
public:
    TTmpfsMount(const std::string& folder, const std::string& size) : FFolder(folder)
    {
        if (::geteuid() != 0)
            return;
        FMounted = RunCommand("mount -t tmpfs -o size=" + size + " tmpfs " + ShellQuote(folder)).ExitCode == 0;
    }
    ~TTmpfsMount()
    {
        if (FMounted)
            RunCommand("umount " + ShellQuote(FFolder));
    }
    TTmpfsMount(const TTmpfsMount&) = delete;
    TTmpfsMount& operator=(const TTmpfsMount&) = delete;

    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted = false;
};

} // namespace testing_support
