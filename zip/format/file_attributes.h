// TFileAttributes: the attribute set given when a stream is added, stored in an entry's
// external attributes as the OR of its members' bits.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zip {

enum TFileAttribute {
    faReadOnly,
    faHidden,
    faSystem,
    faDirectory,
    faArchive,
    faDevice,
    faNormal,
    faTemporary,
    faSparseFile,
    faReparsePoint,
    faCompressed,
    faOffline,
    faNotContentIndexed,
    faEncrypted,
    faSymLink,
};

// The attribute bit of one member; faSymLink shares 0x40 with faDevice.
std::uint32_t FileAttributeBit(TFileAttribute attribute);

class TFileAttributes {
public:
    TFileAttributes() = default;
    TFileAttributes(std::initializer_list<TFileAttribute> members)
    {
        for (const auto member : members)
            FMembers |= 1u << member;
    }
    bool Contains(TFileAttribute member) const { return (FMembers & (1u << member)) != 0; }
    // The OR of the bits of the members present; 0 for the empty set.
    std::uint32_t ToExternalAttributes() const;

private:
    std::uint32_t FMembers = 0;
};

} // namespace zip
