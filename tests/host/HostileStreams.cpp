/*
 * Builds component streams byte by byte from two fixed processor blocks and a trailer around a
 * private tree. Small helpers turn text and numbers into Bytes and join them; some write the
 * regular trailer, others write endings with wrong lengths, endless nesting or impossible counts.
 * hostileStreams() combines these into rows that carry the expected outcome beside the bytes, and
 * expectedState() turns such an outcome back into a full stream to compare with. The constants are
 * initialised in the order they are defined, so a constant must stay above those built from it.
 */
#include "HostileStreams.h"

#include <cstdint>
#include <random>

namespace tromvale::streams
{
namespace
{
Bytes bytes (const std::string& s)
{
    // Characters above 127 keep their bit pattern in the conversion, so '\xf6' arrives as the byte
    // 0xf6 whether or not char is signed.
    return Bytes (s.begin(), s.end());
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The space at the end belongs to the document and counts in the length: 39 characters here and
// 207 of elements make the 246 (0xf6) in the header of the fresh block.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The processor's blocks: magic number, length, the document, a zero byte.
const Bytes freshBlock =
    bytes (std::string ("VC2!\xf6\0\0\0", 8) + declaration +
           "<Tromvale><PARAM id=\"attack\" value=\"24.0\"/><PARAM id=\"brightness\" value=\"0.5999999642372131\"/>"
           "<PARAM id=\"ensemble\" value=\"0.0\"/><PARAM id=\"level\" value=\"-12.0\"/>"
           "<PARAM id=\"release\" value=\"150.0\"/></Tromvale>" +
           std::string (1, '\0'));

// The length is 0xe8, or 232: 14 less than the fresh block, as "0.25" is that much shorter than
// "0.5999999642372131". Editing a value means adjusting this byte too. The explicit count of 8
// keeps the zero bytes, at which a plain literal would end.
const Bytes savedBlock =
    bytes (std::string ("VC2!\xe8\0\0\0", 8) + declaration +
           "<Tromvale><PARAM id=\"attack\" value=\"24.0\"/><PARAM id=\"brightness\" value=\"0.25\"/>"
           "<PARAM id=\"ensemble\" value=\"1.0\"/><PARAM id=\"level\" value=\"-18.0\"/>"
           "<PARAM id=\"release\" value=\"150.0\"/></Tromvale>" +
           std::string (1, '\0'));

// Used twice in a trailer, as the type name of the private tree and as the marker at the very end.
const std::string identifier = "JUCEPrivateData";

// The framework's trailer: eight zero bytes, the private tree (type, one property "Bypass"
// holding a bool, no children), the tree's 29 bytes as 64 bits, the identifier.
Bytes trailer (bool bypass)
{
    // The tree's 29 bytes are the type with its zero (16), the property count (2), "Bypass" with
    // its zero (7), the value's size (2), the value, 2 for true or 3 for false (1), and the child
    // count 0 (1). The length that follows is therefore 0x1d in the lowest byte.
    return bytes (std::string (8, '\0') + identifier + std::string ("\0\1\1", 3) + "Bypass" +
                  std::string ("\0\1\1", 3) + (bypass ? '\2' : '\3') + std::string ("\0\x1d\0\0\0\0\0\0\0", 9) +
                  identifier);
}

Bytes littleEndian64 (std::uint64_t value)
{
    Bytes result (8);

    // Lowest byte first: 301, or 0x12d, becomes 2d 01 and six zeros.
    for (size_t i = 0; i < 8; ++i)
        result[i] = (unsigned char)(value >> (8 * i));

    return result;
}

// A trailer around any tree, with its true length.
Bytes trailerAround (const Bytes& tree)
{
    // An empty tree gives the shortest whole trailer, 8 + 0 + 8 + 15 = 31 bytes with a length of
    // 0.
    return Bytes (8, 0) + tree + littleEndian64 (tree.size()) + bytes (identifier);
}

// The saved stream with the trailer's length field set to another value.
Bytes withLength (std::uint64_t length)
{
    auto stream = savedStream();
    const auto field = littleEndian64 (length);
    // The field starts 15 + 8 = 23 bytes before the end, at offset 278 of the 301-byte saved
    // stream. It is overwritten in place, so the stream keeps its size and only the claim about
    // the tree changes.
    std::copy (field.begin(), field.end(), stream.end() - (long)identifier.size() - 8);
    return stream;
}

// A private tree whose first child holds one child, and so on, depth levels down: each level is
// the type "a", no properties and one child.
Bytes nestedTree (size_t depth)
{
    // After the type and its zero come a property count of 0, which is a single zero byte, and a
    // child count of 1, written as one byte holding 1.
    auto tree = bytes (identifier + std::string ("\0\0\1\1", 4));
    const std::string level ("a\0\0\1\1", 5);
    tree.reserve (tree.size() + depth * level.size());

    // Starts at 1 because the childless node added after the loop is the last level. A depth of
    // 100000 gives 19 + 99999 x 5 + 4 = 500018 bytes, made in a flat loop without recursion.
    for (size_t i = 1; i < depth; ++i)
        tree.insert (tree.end(), level.begin(), level.end());

    return tree + bytes (std::string ("a\0\0\0", 4));
}

// Compressed ints as ValueTree::readFromStream reads them: a byte count, then the bytes.
const std::string intMax = "\4\xff\xff\xff\x7f";
// The top bit of the count byte marks a negative number: 0x84 is four bytes, negated. Unlike
// intMax it contains zero bytes, so its length must be given.
const std::string intMin = std::string ("\x84\0\0\0\x80", 5);
} // namespace

Bytes freshStream()
{
    return freshBlock + trailer (false);
}

Bytes savedStream()
{
    return savedBlock + trailer (true);
}

Bytes expectedState (bool savedBlockRestored, bool bypass)
{
    // Joins the same pieces as the two functions above: (false, false) equals freshStream() and
    // (true, true) equals savedStream().
    return (savedBlockRestored ? savedBlock : freshBlock) + trailer (bypass);
}

std::vector<std::uint64_t> hostileTrailerLengths (std::uint64_t size)
{
    // For the 301-byte saved stream, size - 23 is 278, where a tree would begin at the first byte
    // of the stream, and size - 31 is 270, which leaves room for the eight zeros as well. The last
    // three are 2^64 less size, less 23 and less 1: adding size or 23 to the first two wraps to 0.
    // The subtractions need a size of at least 31.
    return {std::uint64_t{0},
            std::uint64_t{1},
            std::uint64_t{28},
            std::uint64_t{30},
            std::uint64_t{64},
            std::uint64_t{400},
            std::uint64_t{1000},
            std::uint64_t{100000},
            std::uint64_t{1000000},
            size - 31,
            size - 23,
            size - 1,
            size,
            size + 1,
            std::uint64_t{1000000000},
            std::uint64_t{0x7fffffff},
            std::uint64_t{0x80000000},
            std::uint64_t{0xffffffff},
            std::uint64_t{0x100000000} + 29,
            std::uint64_t{0x100000000} + 50,
            std::uint64_t{1} << 63,
            ~std::uint64_t{0} - size + 1,
            ~std::uint64_t{0} - 22,
            ~std::uint64_t{0}};
}

std::vector<HostileStream> hostileStreams()
{
    const auto saved = savedStream();
    // 301 - 241 = 60 bytes, the range that the cuts and random changes below stay within.
    const auto trailerSize = saved.size() - savedBlock.size();

    // Each row is name, stream, whether the saved block comes back, and bypass. The block counts
    // when it stands at the start and the trailer is found from the end, so junk in front costs
    // the block but not the bypass value.
    std::vector<HostileStream> rows = {
        {"saved stream", saved, true, true},
        {"saved block, bypass off", savedBlock + trailer (false), true, false},
        {"saved block alone", savedBlock, true, false},
        {"saved block, trailer without a tree", savedBlock + trailerAround ({}), true, false},
        {"nothing", {}, false, false},
        {"identifier alone", bytes (identifier), false, false},
        {"block and identifier", savedBlock + bytes (identifier), true, false},
        {"junk, then a readable trailer", bytes ("junk") + trailer (true), false, true},
        {"block, junk, then a readable trailer", savedBlock + bytes ("junk") + trailer (true), true, true},
        {"tree nested 100000 deep", savedBlock + trailerAround (nestedTree (100000)), true, false},
        {"tree nested 1000000 deep", savedBlock + trailerAround (nestedTree (1000000)), true, false},
        {"property count 2^31 - 1", savedBlock + trailerAround (bytes (identifier + '\0' + intMax)), true, false},
        {"negative property count", savedBlock + trailerAround (bytes (identifier + '\0' + intMin)), true, false},
        {"child count 2^31 - 1",
         savedBlock + trailerAround (bytes (identifier + std::string ("\0\0", 2) + intMax)),
         true,
         false},
        {"value size 2^31 - 1",
         savedBlock + trailerAround (bytes (identifier + std::string ("\0\1\1", 3) + "Bypass" + '\0' + intMax + "\5")),
         true,
         false},
        {"type without its end", savedBlock + trailerAround (bytes (std::string (100, 'J'))), true, false},
    };

    // The true length, 29, is not in the list, so every one of these rows expects bypass off.
    for (const std::uint64_t length : hostileTrailerLengths (saved.size()))
        rows.push_back ({"trailer length " + std::to_string (length), withLength (length), true, false});

    // Cuts of 1 to 59 bytes. Cutting all 60 would leave the block alone, which has its own row
    // above.
    for (size_t cut = 1; cut < trailerSize; ++cut)
        rows.push_back ({"trailer cut " + std::to_string (cut) + " bytes short",
                         Bytes (saved.begin(), saved.end() - (long)cut),
                         true,
                         false});

    // One to seven zeros, fewer than the eight that a trailer starts with.
    for (size_t kept = 1; kept < 8; ++kept)
        rows.push_back ({"identifier with " + std::to_string (kept) + " zero bytes in front",
                         Bytes (kept, 0) + bytes (identifier),
                         false,
                         false});

    // One to three bytes of the trailer changed: none of these leaves it saying bypass on.
    std::mt19937 random (11);

    for (int i = 0; i < 24; ++i)
    {
        auto stream = saved;
        // Leaves room for up to two more bytes: the first offset is at most 57 in the trailer, so
        // the last one is at most 59, its final byte.
        const auto first = savedBlock.size() + random() % (trailerSize - 2);

        // The XOR value is between 1 and 255, so every chosen byte really changes. The generator
        // is seeded and its raw output is fixed by the standard, so each run makes the same rows;
        // another seed or order of draws needs the expected values checked again.
        for (auto at = first, last = first + random() % 3; at <= last; ++at)
            stream[at] ^= (unsigned char)(1 + random() % 255);

        rows.push_back ({"random change " + std::to_string (i), stream, true, false});
    }

    return rows;
}
} // namespace tromvale::streams
