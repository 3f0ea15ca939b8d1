// Sets a variable for the length of a scope and clears it on every way out: how the archive
// object carries the entry and file being worked on, for progress events and messages.
#pragma once

#include <utility>

namespace zip {

template <typename T>
class TScopedValue {
public:
    TScopedValue(T& target, T value) : FTarget(target) { FTarget = std::move(value); }
    ~TScopedValue() { FTarget = T{}; }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& FTarget;
};

} // namespace zip
