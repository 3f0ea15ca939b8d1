// Fills a message pattern: each "%s" or "%d" takes the next argument in turn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

namespace detail {
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const char* s) { return std::string(s); }
inline std::string ToText(const std::string& s) { return s; }
// A char or bool also lands here and comes out as its number: true gives "1".
template <typename T>
    requires std::is_integral_v<T>
std::string ToText(T value) { return std::to_string(value); }
} // namespace detail

template <typename... Args>
std::string FormatText(std::string_view pattern, const Args&... args)
{
    // The extra empty string keeps the array legal when there are no arguments, since C++ has no
    // zero-length arrays; it is never inserted.
    const std::string values[] = {detail::ToText(args)..., std::string()};
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                                 (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        // A placeholder left without an argument stays as text: "%s of %d" with only "a" gives "a
        // of %d". Surplus arguments are dropped.
        if (placeholder && next < sizeof...(Args)) {
            out += values[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace platform
