/*
 * Checks how splitComponentState divides a saved stream into the processor's block and the bypass
 * flag in the trailer behind it. cases() builds well-formed streams from small byte helpers, then
 * damages them one detail at a time; the first test runs each row through the splitter. A refused
 * trailer has one expected outcome: the whole stream counts as the block and there is no bypass
 * value. The second test follows that outcome into the processor, which must still restore its
 * state with the trailer bytes left on the end.
 */
#include "ComponentState.h"
#include "HostileStreams.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tromvale::test;

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes bytesOf (const juce::MemoryOutputStream& out)
{
    const auto* data = static_cast<const unsigned char*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

// The trailer as the framework's VST3 wrapper writes it after the processor's block
// (getStateInformation): eight zero bytes, the private tree, its length, the identifier.
Bytes trailerAround (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);

    if (tree.isValid())
        tree.writeToStream (out);

    // The length counts the tree alone, without the eight zero bytes in front: a bypass tree takes
    // 29 bytes, so 37 - 8 = 29 is written, and without a tree the field is 0.
    out.writeInt64 ((juce::int64)out.getDataSize() - 8);
    // Written without a terminating zero, so the stream ends with exactly these 15 characters.
    out << "JUCEPrivateData";
    return bytesOf (out);
}

// The value is a var so that rows can also store a number or a text where the framework stores a
// bool.
juce::ValueTree bypassTree (const juce::var& value)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", value, nullptr);
    return tree;
}

Bytes trailer (bool bypass)
{
    return trailerAround (bypassTree (bypass));
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes text (const std::string& s)
{
    return Bytes (s.begin(), s.end());
}

// The trailer's length field set to another value.
Bytes withLength (Bytes stream, std::uint64_t length)
{
    // The length field is the eight bytes just before the 15-character identifier, lowest byte
    // first: 400 becomes 0x90, 0x01 and six zeros.
    const auto at = stream.size() - 15 - 8;

    for (int i = 0; i < 8; ++i)
        stream[at + (size_t)i] = (unsigned char)(length >> (8 * i));

    return stream;
}

const Bytes block = text ("VC2!\x05\0\0\0<a/>") + Bytes{0};

// One stream and the split expected of it. An empty bypass means either that the trailer was
// refused or that it carries no tree; blockSize tells the two apart.
struct Case
{
    std::string name;
    Bytes stream;
    size_t blockSize;
    std::optional<bool> bypass;
};

std::vector<Case> cases()
{
    const auto good = block + trailer (true);
    const auto whole = [] (std::string name, Bytes stream)
    {
        // Taken before the stream is moved from, because the braces below are evaluated left to
        // right.
        const auto size = stream.size();
        return Case{std::move (name), std::move (stream), size, std::nullopt};
    };

    // Each of these trees differs from the accepted one in a single respect; "Bypasz" even keeps
    // the length of the name, so a check of sizes alone would let it through.
    juce::ValueTree withChild = bypassTree (true);
    withChild.appendChild (juce::ValueTree ("child"), nullptr);
    juce::ValueTree twoProperties = bypassTree (true);
    twoProperties.setProperty ("Other", 1, nullptr);
    juce::ValueTree otherName ("JUCEPrivateData");
    otherName.setProperty ("Bypasz", true, nullptr);

    std::vector<Case> rows = {
        {"bypass on", good, block.size(), true},
        {"bypass off", block + trailer (false), block.size(), false},
        {"no tree (a plug-in with its own bypass parameter)", block + trailerAround ({}), block.size(), std::nullopt},
        {"trailer without a block", trailer (true), 0, true},
        {"junk in front of the trailer", text ("junk") + trailer (false), 4, false},
        whole ("no trailer", block),
        whole ("nothing", {}),
        whole ("identifier alone", text ("JUCEPrivateData")),
        whole ("block and identifier", block + text ("JUCEPrivateData")),
        whole ("bypass as a number", block + trailerAround (bypassTree (1))),
        whole ("bypass as text", block + trailerAround (bypassTree ("1"))),
        whole ("another property name", block + trailerAround (otherName)),
        whole ("two properties", block + trailerAround (twoProperties)),
        whole ("a child", block + trailerAround (withChild)),
        whole ("another tree type",
               block + trailerAround (juce::ValueTree ("JUCEPrivateDatb").setProperty ("Bypass", true, nullptr))),
    };

    // These rows leave all bytes but the length field as they were, so the length alone must get
    // the trailer refused.
    for (const std::uint64_t length : tromvale::streams::hostileTrailerLengths (good.size()))
        rows.push_back (whole ("length " + std::to_string (length), withLength (good, length)));

    for (size_t i = 0; i < 8; ++i)
        rows.push_back (whole ("leading byte " + std::to_string (i) + " not zero",
                               [&]
                               {
                                   auto s = good;
                                   s[block.size() + i] = 1;
                                   return s;
                               }()));

    for (const unsigned char marker : {0, 1, 4, 9, 0x82})
        rows.push_back (whole ("bool marker " + std::to_string (marker),
                               [&]
                               {
                                   auto s = good;
                                   // The marker's place in the tree: 16 bytes for the type name
                                   // with its zero, 2 for the property count, 7 for "Bypass" with
                                   // its zero and 2 for the value's size make 27, after the 8
                                   // leading zero bytes. JUCE writes 2 for true and 3 for false,
                                   // so the list leaves those two out.
                                   s[block.size() + 8 + 27] = marker;
                                   return s;
                               }()));

    // Stops one short of the trailer's size, so at least one trailer byte always remains behind
    // the block.
    for (size_t cut = 1; cut < good.size() - block.size(); ++cut)
        rows.push_back (whole ("trailer cut " + std::to_string (cut) + " bytes short",
                               Bytes (good.begin(), good.end() - (long)cut)));

    // With 1 to 7 bytes before the identifier there is no room for the length field, and a reader
    // that stepped back eight bytes would leave the buffer.
    for (size_t kept = 1; kept < 8; ++kept)
        rows.push_back (whole (std::to_string (kept) + " bytes in front of the identifier",
                               Bytes (good.end() - 15 - (long)kept, good.end())));

    return rows;
}
} // namespace

TEST (ComponentState, TakesOnlyTheTrailerTheFrameworkWrites)
{
    for (const auto& row : cases())
    {
        // Each stream in a buffer of its own size, so that a read past its end shows up under
        // AddressSanitizer.
        const auto parts = tromvale::splitComponentState (row.stream.data(), row.stream.size());
        EXPECT_EQ (parts.blockSize, row.blockSize) << row.name;
        EXPECT_EQ (parts.bypass, row.bypass) << row.name;
    }
}

TEST (ComponentState, ABlockFollowedByADamagedTrailerRestores)
{
    auto source = createInstrument();
    setValue (*source, "level", -20.0f);
    setValue (*source, "ensemble", 1.0f);
    const auto saved = saveState (*source);
    const auto* savedBytes = static_cast<const unsigned char*> (saved.getData());

    // What the processor is handed when the trailer cannot be read: the whole stream.
    const auto stream = withLength (Bytes (savedBytes, savedBytes + saved.getSize()) + trailer (true), 400);
    const auto parts = tromvale::splitComponentState (stream.data(), stream.size());
    // The rest of the test relies on the trailer having been refused, so it stops here otherwise.
    ASSERT_EQ (parts.blockSize, stream.size());

    auto restored = createInstrument();
    restored->setStateInformation (stream.data(), (int)parts.blockSize);
    EXPECT_FLOAT_EQ (valueOf (*restored, "level"), -20.0f);
    EXPECT_FLOAT_EQ (valueOf (*restored, "ensemble"), 1.0f);
    // Saving again must give the original bytes, which shows that the extra bytes left no trace in
    // the state.
    EXPECT_EQ (saveState (*restored), saved);
}
