#include "ComponentState.h"

#include <cstdint>
#include <cstring>

namespace tromvale
{
namespace
{
constexpr char identifier[] = "JUCEPrivateData";
constexpr std::size_t identifierSize = sizeof (identifier) - 1;
constexpr std::size_t lengthSize = 8;
constexpr std::size_t leadingZeros = 8;
constexpr std::size_t framing = leadingZeros + lengthSize + identifierSize;

// ValueTree::writeToStream of the private tree: its type as a zero-terminated string, the
// number of properties (a compressed int: a byte count, then the value 1), the property's name
// as a zero-terminated string and the size of its value (a compressed int, 1). Then come the
// bool's marker (2 for true, 3 for false) and the number of children (the compressed int 0).
constexpr unsigned char treeBeforeMarker[] = {'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't',
                                              'a', 0,   1,   1,   'B', 'y', 'p', 'a', 's', 's', 0,   1,   1};
constexpr std::size_t treeSize = sizeof (treeBeforeMarker) + 2;
constexpr unsigned char markerTrue = 2;
constexpr unsigned char markerFalse = 3;

std::uint64_t readLittleEndian64 (const unsigned char* bytes) noexcept
{
    std::uint64_t value = 0;

    for (std::size_t i = 0; i < 8; ++i)
        value |= (std::uint64_t)bytes[i] << (8 * i);

    return value;
}
} // namespace

ComponentStateParts splitComponentState (const void* data, std::size_t size) noexcept
{
    const ComponentStateParts whole{size, std::nullopt};

    if (data == nullptr || size < framing)
        return whole;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto* end = bytes + size;

    if (std::memcmp (end - identifierSize, identifier, identifierSize) != 0)
        return whole;

    // Compared with the two lengths the framework writes before any arithmetic, so that no
    // length can wrap around.
    const auto length = readLittleEndian64 (end - identifierSize - lengthSize);

    if ((length != 0 && length != treeSize) || length > size - framing)
        return whole;

    const auto blockSize = size - framing - (std::size_t)length;
    const auto* zeros = bytes + blockSize;
    const auto* tree = zeros + leadingZeros;

    for (std::size_t i = 0; i < leadingZeros; ++i)
        if (zeros[i] != 0)
            return whole;

    if (length == 0)
        return {blockSize, std::nullopt};

    const auto marker = tree[sizeof (treeBeforeMarker)];

    if (std::memcmp (tree, treeBeforeMarker, sizeof (treeBeforeMarker)) != 0 ||
        (marker != markerTrue && marker != markerFalse) || tree[treeSize - 1] != 0)
        return whole;

    return {blockSize, marker == markerTrue};
}
} // namespace tromvale
