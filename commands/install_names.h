// The names an install gives the files it makes beside a target: ".<target>.<token>-<n>.part"
// for the staged file and ".<target>.<token>-<n>.old" for the old file it sets aside, where
// the token is chosen for this install alone and n numbers the files it stages. A token
// that appears in no entry name of the archive makes these names differ from every target
// of the install (a name that holds the token is no entry's), and from the names of any
// other install; the number keeps apart two targets whose names share their first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace commands {

class TInstallNames {
public:
    explicit TInstallNames(std::string token) : FToken(std::move(token)) {}

    // A token (16 lower-case hexadecimal digits from random) that no name of names holds,
    // in any case.
    static std::string ChooseToken(const std::vector<std::string>& names, const std::function<std::uint64_t()>& random);
    // A token from the system's random source for an install of the entries names.
    static std::string ChooseToken(const std::vector<std::string>& names);
    // Whether text has the form of a token.
    static bool IsToken(const std::string& text);

    const std::string& Token() const { return FToken; }
    // The staged file of target (a name below the destination, '/' between folders) that
    // the install numbered number, and the name its old file goes aside to; each is a name
    // in the target's folder.
    std::string Staged(const std::string& target, std::size_t number) const;
    std::string Aside(const std::string& target, std::size_t number) const;

private:
    std::string Beside(const std::string& target, std::size_t number, const char* suffix) const;

    std::string FToken;
};

// The file name part of a target below the destination, and the folders above it ("" for
// a target directly in the destination).
std::string LeafOf(const std::string& target);
std::string ParentOf(const std::string& target);

} // namespace commands
