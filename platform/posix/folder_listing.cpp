#include "platform/folder_listing.h"

#include "platform/errors.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct TDirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

[[noreturn]] void RaiseUnreadable(const std::string& path, int errorCode)
{
    throw EFOpenError(path, errorCode);
}

// A link is told apart by where it leads: a folder, or anything else (also nowhere).
TFolderItemKind KindOfLink(int folder, const char* name)
{
    struct stat target {};
    if (::fstatat(folder, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
        return TFolderItemKind::LinkToFolder;
    return TFolderItemKind::Other;
}

TFolderItemKind KindOf(int folder, const dirent& item)
{
    unsigned char type = item.d_type;
    if (type == DT_UNKNOWN) {
        // Some file systems leave the type out of the listing.
        struct stat info {};
        if (::fstatat(folder, item.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return TFolderItemKind::Other; // gone meanwhile: opening it says so
        // Whatever is neither a folder nor a link may pass as DT_REG, since it ends up as Other
        // either way.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR)
        return TFolderItemKind::Folder;
    if (type == DT_LNK)
        return KindOfLink(folder, item.d_name);
    return TFolderItemKind::Other;
}

bool IsDotName(const char* name)
{
    // Only the exact names "." and ".." match; ".git" and "..a" are listed.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

std::vector<TFolderItem> ListFolder(const std::string& path, std::size_t most)
{
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        RaiseUnreadable(path, errno);
    const std::unique_ptr<DIR, TDirCloser> folder(::fdopendir(handle));
    if (!folder) {
        const int error = errno;
        ::close(handle);
        RaiseUnreadable(path, error);
    }
    std::vector<TFolderItem> items;
    while (items.size() < most) {
        errno = 0;
        const dirent* item = ::readdir(folder.get());
        if (item == nullptr) {
            if (errno != 0)
                RaiseUnreadable(path, errno);
            return items;
        }
        if (!IsDotName(item->d_name))
            items.push_back({item->d_name, KindOf(handle, *item)});
    }
    return items;
}

} // namespace platform
