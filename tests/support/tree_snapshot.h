// Everything about a folder tree that an install may change: names, kinds, bytes,
// permission bits (on Windows the read-only attribute) and the modification times of files
// to the nanosecond, links as links. Two equal snapshots are the same installation. A
// folder's own time is left out: it only tells that a name inside it was made or removed,
// as a file written beside its target and removed again does.
#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace testing_support {

struct TSnapshotItem {
    std::filesystem::file_type Kind = std::filesystem::file_type::none;
    platform::TBytes Bytes;
    std::filesystem::perms Permissions = std::filesystem::perms::none;
    std::filesystem::file_time_type Modified;
    std::string LinkTarget;

    bool operator==(const TSnapshotItem&) const = default;
};

using TTreeSnapshot = std::map<std::string, TSnapshotItem>;

inline TTreeSnapshot SnapshotOf(const std::filesystem::path& root)
{
    TTreeSnapshot snapshot;
    if (!std::filesystem::exists(root))
        return snapshot;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        TSnapshotItem entry;
        const auto status = std::filesystem::symlink_status(item.path());
        entry.Kind = status.type();
        entry.Permissions = status.permissions();
        if (std::filesystem::is_symlink(status)) {
            entry.LinkTarget = Utf8Of(std::filesystem::read_symlink(item.path()));
        } else if (std::filesystem::is_regular_file(status)) {
            entry.Modified = std::filesystem::last_write_time(item.path());
            entry.Bytes = ReadFileBytes(Utf8Of(item.path()));
        }
        snapshot[Utf8Of(std::filesystem::relative(item.path(), root).generic_u8string())] = std::move(entry);
    }
    return snapshot;
}

// Shows what differs when a comparison fails: the names, each with its kind, size and mode.
inline void PrintTo(const TTreeSnapshot& snapshot, std::ostream* os)
{
    for (const auto& [name, item] : snapshot)
        *os << "\n  " << name << " (kind " << static_cast<int>(item.Kind) << ", " << item.Bytes.size()
            << " bytes, mode " << std::oct << static_cast<unsigned>(item.Permissions) << std::dec << ", time "
            << item.Modified.time_since_epoch().count() << ")";
}

} // namespace testing_support
