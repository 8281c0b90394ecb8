#include "SavedState.h"
#include "support/FramedText.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

using namespace tromvale::test;

namespace
{
// The same five names key the two maps below. A new parameter also affects the literal child
// counts of 5, the expected document text and the 7 subtracted from the element limit further
// down.
const char* const ids[] = {"brightness", "attack", "release", "level", "ensemble"};

using Values = std::map<juce::String, float>;

// What a new instrument reports before anything is set or restored.
const Values defaults = {
    {"brightness", 0.6f}, {"attack", 24.0f}, {"release", 150.0f}, {"level", -12.0f}, {"ensemble", 0.0f}};
// Each value differs from its default and survives being set and saved unaltered, so a comparison
// against this map can tell kept, restored and reset values apart.
const Values changed = {
    {"brightness", 0.37f}, {"attack", 100.0f}, {"release", 700.0f}, {"level", -3.5f}, {"ensemble", 1.0f}};

// Parameters missing from the map are left as they are.
void setValues (juce::AudioProcessor& processor, const Values& values)
{
    for (const auto& [id, value] : values)
        setValue (processor, id, value);
}

// Checks just the parameters named in the map, so a partial map leaves the others untested. The
// comparison allows a few units in the last place, and the context tells looped cases apart in a
// failure message.
void expectValues (juce::AudioProcessor& processor, const Values& expected, const std::string& context)
{
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (valueOf (processor, id), value) << context << ": " << id;
}

// Takes the text out of the frame: 8 header bytes in front and one zero byte behind. A block of
// 209 bytes gives the 200 bytes from offset 8.
juce::String xmlText (const juce::MemoryBlock& block)
{
    // Without this check a shorter block would give a negative text length below. A block of
    // exactly 9 bytes passes and gives an empty text.
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int)block.getSize() - 9);
}

// The parameters go in unescaped, so callers can pass deliberately odd or unbalanced markup. The
// declaration and the space after it match what a save writes.
juce::String stateDocument (const juce::String& params, const juce::String& tag = "Tromvale")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + ">" + params + "</" + tag + ">";
}

// The value is text rather than a number, which lets tests store things like "nan", "1e999" or
// "0x10".
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Overwrites the length field and leaves the text alone, so the header no longer agrees with the
// data. The block must have at least 8 bytes. It is taken by value, so the caller's block stays
// intact.
juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    // Lowest byte first, at offsets 4 to 7: 1000000 is 0x000F4240 and becomes 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));

    return block;
}

// Restores the block on a thread with a small stack, as some hosts do.
void restoreOnSmallStack (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    // Holds references to the caller's processor and block, so both must outlive the thread. The
    // stack size is given in bytes: 256 KiB.
    struct Restorer final : juce::Thread
    {
        Restorer (juce::AudioProcessor& p, const juce::MemoryBlock& b)
            : juce::Thread ("restore", 256 * 1024), processor (p), data (b)
        {
        }
        void run() override { restoreState (processor, data); }
        juce::AudioProcessor& processor;
        const juce::MemoryBlock& data;
    };

    Restorer restorer (processor, block);
    ASSERT_TRUE (restorer.startThread());
    // Waits up to 60 seconds. The join also orders the memory accesses, so the caller can read the
    // parameters afterwards without a lock. A failed assertion here leaves this helper but not the
    // test that called it.
    ASSERT_TRUE (restorer.waitForThreadToExit (60000));
}
} // namespace

TEST (SavedState, FreshInstanceWritesTheFramedSingleLineDocument)
{
    auto processor = createInstrument();
    const auto block = saveState (*processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Must come before the reads below, which rely on a full header and a last byte.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The stored length counts the text alone, without the 8 header bytes and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The values are the defaults as single-precision floats, in the framework's text form; the
    // tree keeps the default of "brightness" as the float next to 0.6 (it does not snap it).
    // The tree creates its children in the order of the IDs' spelling; readers match by "id".
    EXPECT_EQ (xmlText (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tromvale>"
               "<PARAM id=\"attack\" value=\"24.0\"/>"
               "<PARAM id=\"brightness\" value=\"0.5999999642372131\"/>"
               "<PARAM id=\"ensemble\" value=\"0.0\"/>"
               "<PARAM id=\"level\" value=\"-12.0\"/>"
               "<PARAM id=\"release\" value=\"150.0\"/>"
               "</Tromvale>");

    const auto xml = juce::parseXML (xmlText (block));
    ASSERT_NE (xml, nullptr);
    // Stops the test here if the count is wrong, because the loop dereferences each child by
    // index.
    ASSERT_EQ (xml->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        const auto id = child->getStringAttribute ("id");
        EXPECT_EQ (defaults.count (id), 1u) << id;
        // The saved brightness 0.5999999642 is one float step below 0.6f (about 0.6000000238),
        // which is within the tolerance of this comparison. An exact comparison would fail.
        EXPECT_FLOAT_EQ ((float)child->getDoubleAttribute ("value"), defaults.at (id)) << id;
    }
}

TEST (SavedState, RoundTripRestoresEveryValueAndTheSameBytes)
{
    auto source = createInstrument();
    setValues (*source, changed);
    const auto block = saveState (*source);

    auto restored = createInstrument();
    restoreState (*restored, block);
    expectValues (*restored, changed, "restored");
    // Equal bytes also cover what the five values don't show, such as child order, number format
    // and root tag.
    EXPECT_EQ (saveState (*restored), block);

    // Restoring the defaults over changed values brings them all back.
    restoreState (*restored, saveState (*createInstrument()));
    expectValues (*restored, defaults, "defaults");
}

TEST (SavedState, IgnoresBlocksItCannotRead)
{
    const auto valid = blockAround (stateDocument (param ("level", "-1")));
    juce::MemoryBlock wrongMagic (valid);
    // Changes the copy only, since the valid block is still needed for the length cases and the
    // prefixes.
    static_cast<char*> (wrongMagic.getData())[0] = 'W';

    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "<a>";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        {"wrong magic", wrongMagic},
        {"length 0", withLength (valid, 0)},
        {"length 2^31", withLength (valid, 0x80000000u)},
        {"length 2^32 - 1", withLength (valid, 0xffffffffu)},
        {"not XML", blockAround ("just some text")},
        {"unclosed element", blockAround ("<Tromvale><PARAM id=\"level\" value=\"-1\"/>")},
        {"attribute without a value", blockAround ("<Tromvale><PARAM id=\"level\" value/></Tromvale>")},
        {"another plug-in's root", blockAround (stateDocument (param ("level", "-1"), "OtherSynth"))},
        {"document type",
         blockAround (
             "<!DOCTYPE Tromvale [<!ENTITY x \"-1\">]><Tromvale><PARAM id=\"level\" value=\"&x;\"/></Tromvale>")},
        {"nested too deep", blockAround (stateDocument (param ("level", "-1") + deep))},
    };

    // The documents that carry a level say -1, while the processor holds -3.5, so a block that was
    // read after all shows up. A new instrument per case keeps one case from affecting the next.
    for (const auto& [name, block] : cases)
    {
        auto processor = createInstrument();
        setValues (*processor, changed);
        // Saved before the restore so that leftovers in the stored tree, such as a foreign root or
        // an extra child, are noticed even when the values agree.
        const auto before = saveState (*processor);

        restoreState (*processor, block);
        expectValues (*processor, changed, name);
        EXPECT_EQ (saveState (*processor), before) << name;
    }

    // Every prefix of a valid block up to its header, and no data at all.
    auto processor = createInstrument();
    setValues (*processor, changed);

    // The buffer behind the pointer is longer than the size passed, so the size alone has to limit
    // what is read. At 8 the header is complete but no text follows.
    for (int size = 0; size <= 8; ++size)
    {
        processor->setStateInformation (valid.getData(), size);
        expectValues (*processor, changed, "prefix of " + std::to_string (size));
    }

    processor->setStateInformation (nullptr, 0);
    expectValues (*processor, changed, "null");
}

TEST (SavedState, ReadsOnlyTheDataPresentWhenTheLengthIsTooLarge)
{
    auto processor = createInstrument();
    // A length beyond the data is tolerated here, whereas 2^31 and 2^32 - 1 in the test above,
    // both negative as signed 32-bit numbers, make the block unreadable.
    restoreState (*processor, withLength (blockAround (stateDocument (param ("attack", "77"))), 1000000));
    EXPECT_FLOAT_EQ (valueOf (*processor, "attack"), 77.0f);
}

TEST (SavedState, AcceptsARootTagThatDiffersOnlyInCaseAndWritesItBack)
{
    auto processor = createInstrument();
    restoreState (*processor, blockAround (stateDocument (param ("release", "400"), "TROMVALE")));
    EXPECT_FLOAT_EQ (valueOf (*processor, "release"), 400.0f);

    // The restored tree brings its own root tag, so the next save shows the spelling that was
    // read.
    const auto saved = xmlText (saveState (*processor));
    EXPECT_TRUE (saved.contains ("<TROMVALE>")) << saved;

    // The next restore, in either spelling, still works.
    restoreState (*processor, blockAround (stateDocument (param ("release", "90"))));
    EXPECT_FLOAT_EQ (valueOf (*processor, "release"), 90.0f);
}

TEST (SavedState, CarriesUnknownParametersAlongWithoutEffect)
{
    auto processor = createInstrument();
    // The unknown entry stands between two known ones, which shows that reading goes on past it.
    restoreState (
        *processor,
        blockAround (stateDocument (param ("level", "-9") + param ("vibrato", "0.25") + param ("attack", "30"))));
    expectValues (
        *processor, {{"level", -9.0f}, {"attack", 30.0f}, {"brightness", 0.6f}, {"release", 150.0f}}, "restored");

    const auto xml = juce::parseXML (xmlText (saveState (*processor)));
    ASSERT_NE (xml, nullptr);
    const auto* unknown = xml->getChildByAttribute ("id", "vibrato");
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->getStringAttribute ("value"), "0.25");

    // The document named just two of the five parameters, yet the save must contain them all.
    int knownChildren = 0;
    for (const auto* id : ids)
        knownChildren += xml->getChildByAttribute ("id", id) != nullptr ? 1 : 0;
    EXPECT_EQ (knownChildren, 5);
}

TEST (SavedState, LimitsSnapsAndDefaultsStoredValues)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };

    // "-" as stored text: the PARAM has no "value" at all. Exponents longer than an int holds
    // read as the infinity or zero they round to.
    const Case cases[] = {
        {"attack", "1000", 180.0f},
        {"attack", "23.4", 23.0f},
        {"attack", "-50", 5.0f},
        {"attack", "180.9", 180.0f},
        {"release", "5000", 800.0f},
        {"release", "149.6", 150.0f},
        {"brightness", "0.456", 0.46f},
        {"brightness", "7", 1.0f},
        {"level", "inf", 0.0f},
        {"level", "-inf", -36.0f},
        {"level", "1e999", 0.0f},
        {"level", "-1e300", -36.0f},
        {"level", "-6.004", -6.0f},
        {"level", "nan", -12.0f},
        {"level", "NaN", -12.0f},
        {"level", "-nan", -12.0f},
        {"attack", " nan ", 24.0f},
        {"level", "-", -12.0f},
        {"attack", "fast", 5.0f},
        {"ensemble", "1", 1.0f},
        {"ensemble", "0", 0.0f},
        {"ensemble", "nan", 0.0f},
        {"level", "1e99999999999", 0.0f},
        {"level", "-2.5E+123456789012", -36.0f},
        {"level", "1e-99999999999", 0.0f},
        {"attack", "5e-00000000000000000001", 5.0f},
        {"release", "3e00000000000000000002", 300.0f},
    };

    for (const auto& c : cases)
    {
        auto processor = createInstrument();
        setValues (*processor, changed);

        const auto child =
            juce::String (c.stored) == "-" ? "<PARAM id=\"" + juce::String (c.id) + "\"/>" : param (c.id, c.stored);
        restoreState (*processor, blockAround (stateDocument (child)));

        const auto context = std::string (c.id) + " = \"" + c.stored + "\"";
        EXPECT_FLOAT_EQ (valueOf (*processor, c.id), c.expected) << context;
        EXPECT_FALSE (std::isnan (valueOf (*processor, c.id))) << context;

        // Parameters the document does not name keep their values.
        for (const auto& [id, value] : changed)
        {
            if (id != c.id)
            {
                EXPECT_FLOAT_EQ (valueOf (*processor, id), value) << context << ": " << id;
            }
        }
    }
}

TEST (SavedState, ASaveHoldsEveryParameterOnceAtTheValueItTook)
{
    // Beyond the range, between steps, text that reads as 0, binary, repeated PARAMs, and an
    // element of another type with a parameter's id.
    const auto document =
        stateDocument ("<PARAMS id=\"brightness\" value=\"0.9\"/>" + param ("brightness", "-5") +
                       param ("attack", "23.4") + param ("release", "0x10") + param ("level", "base64:AAAA") +
                       param ("ensemble", "2") + param ("level", "3") + param ("level", "nan"));
    auto processor = createInstrument();
    restoreState (*processor, blockAround (document));

    const auto xml = juce::parseXML (xmlText (saveState (*processor)));
    ASSERT_NE (xml, nullptr);

    for (const auto* id : ids)
    {
        int count = 0;

        // The tag is compared as well, so the PARAMS element with the id "brightness" doesn't
        // raise the count.
        for (const auto* child : xml->getChildIterator())
            count += child->hasTagName ("PARAM") && child->getStringAttribute ("id") == id ? 1 : 0;

        EXPECT_EQ (count, 1) << id;
        // Finds the first child with this id whatever its tag, so the tag check below fails if the
        // PARAMS element comes before the real one.
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_TRUE (child->hasTagName ("PARAM")) << id;
        // Compared exactly, unlike elsewhere: the saved text must convert back to the very float
        // the parameter holds. This is also the check on level, whose three entries have no fixed
        // expected value here.
        EXPECT_EQ ((float)child->getDoubleAttribute ("value"), valueOf (*processor, id)) << id;
    }

    EXPECT_FLOAT_EQ (valueOf (*processor, "brightness"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "attack"), 23.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "ensemble"), 1.0f);
}

TEST (SavedState, MatchesParametersByIdNotPosition)
{
    auto processor = createInstrument();
    // All five values differ from the defaults, so none can pass by being left alone.
    restoreState (
        *processor,
        blockAround (stateDocument (param ("ensemble", "1") + param ("level", "-20") + param ("brightness", "0.1") +
                                    param ("release", "300") + param ("attack", "60"))));
    expectValues (*processor,
                  {{"brightness", 0.1f}, {"attack", 60.0f}, {"release", 300.0f}, {"level", -20.0f}, {"ensemble", 1.0f}},
                  "reordered");
}

TEST (SavedState, AParameterLeftOutKeepsItsValueThroughTheNextSave)
{
    for (const auto* missing : {"<PARAM id=\"level\"/>", ""})
    {
        auto processor = createInstrument();
        // Neither the default of -12 nor a limit, so keeping the value and resetting it give
        // different results.
        setValue (*processor, "level", -6.0f);

        // Once without a "value", once without the PARAM at all: the first takes the default.
        restoreState (*processor, blockAround (stateDocument (juce::String (missing) + param ("attack", "40"))));
        const float expected = juce::String (missing).isEmpty() ? -6.0f : -12.0f;
        EXPECT_FLOAT_EQ (valueOf (*processor, "level"), expected) << missing;

        // A new instrument starts at -12, so reading -6 from it proves that the save wrote the
        // level although the restored document had left it out.
        auto fresh = createInstrument();
        restoreState (*fresh, saveState (*processor));
        EXPECT_FLOAT_EQ (valueOf (*fresh, "level"), expected) << missing;
        EXPECT_FLOAT_EQ (valueOf (*fresh, "attack"), 40.0f) << missing;
    }
}

TEST (SavedState, DeeplyNestedBlocksAreIgnoredOnASmallStack)
{
    const auto repeat = [] (const std::string& piece, int times)
    {
        std::string result;
        result.reserve (piece.size() * (size_t)times);

        for (int i = 0; i < times; ++i)
            result += piece;

        return result;
    };

    constexpr int depth = 100000;
    const auto opens = repeat ("<a>", depth);
    const auto closes = repeat ("</a>", depth);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tromvale><PARAM id=\"level\" value=\"-1\"/>";

    // Plain nesting, and nesting disguised from a scanner that trusts quotes, comments inside
    // tags or the raw bytes (C0 BC is an overlong '<' that the framework's UTF-8 reader decodes).
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"plain", head + opens + closes + "</Tromvale>"},
        {"quote in a closing tag", head + "<a></a \">" + opens + "\"></Tromvale>"},
        {"quote in a comment in a tag", head + "<a <!-- \" --> >" + opens + "\"></a></Tromvale>"},
        {"self-closing mark in a comment", head + repeat ("<a <!-- /> -->>", depth) + "</Tromvale>"},
        {"quote without an attribute", head + "<a b\">" + opens + "\"/></Tromvale>"},
        {"overlong '<'",
         head +
             repeat ("\xc0\xbc"
                     "a>",
                     depth) +
             "</Tromvale>"},
    };

    for (const auto& [name, text] : cases)
    {
        auto processor = createInstrument();
        setValues (*processor, changed);
        restoreOnSmallStack (*processor, framedText (text));
        expectValues (*processor, changed, name);
    }
}

TEST (SavedState, TheLargestAcceptedDocumentFitsOnASmallStack)
{
    // Nested as deep as the element limit allows: the declaration, the root and the five
    // parameters count too.
    juce::String children = param ("level", "-2") + param ("brightness", "0.5") + param ("attack", "50") +
                            param ("release", "500") + param ("ensemble", "1");
    // Kept apart from the opening tags so that the last check can put one more element at the
    // innermost point.
    juce::String closes;

    for (int i = 0; i < tromvale::maxStateElements - 7; ++i)
    {
        children << "<a>";
        closes << "</a>";
    }

    const Values expected = {
        {"brightness", 0.5f}, {"attack", 50.0f}, {"release", 500.0f}, {"level", -2.0f}, {"ensemble", 1.0f}};
    auto processor = createInstrument();
    restoreOnSmallStack (*processor, blockAround (stateDocument (children + closes)));
    expectValues (*processor, expected, "restored");

    // The nested child is carried along, so saving and restoring walk the same depth.
    auto fresh = createInstrument();
    // The save runs on the test's own thread and just the restore on the small stack. The
    // temporary block lives until the call returns, which is after the join, so the thread's
    // reference to it stays valid.
    restoreOnSmallStack (*fresh, saveState (*processor));
    expectValues (*fresh, expected, "restored again");

    // One element more is refused.
    auto other = createInstrument();
    // The extra element sits inside the innermost "<a>". Finding the defaults afterwards shows
    // that the whole document was refused, not merely its surplus, since its five parameters come
    // first.
    restoreOnSmallStack (*other, blockAround (stateDocument (children + "<b/>" + closes)));
    expectValues (*other, defaults, "one too many");
}

TEST (SavedState, TheMostAttributesAreAcceptedAndOneMoreIsRefused)
{
    // Every '=' counts, the declaration's and the parameters' too; the extra attributes are
    // carried along, so that the saved block holds as many and reads back.
    const int most = tromvale::maxStateElements * tromvale::maxAttributesPerElement;
    const juce::String params =
        param ("brightness", "0.5") + param ("attack", "50") + param ("release", "500") + param ("ensemble", "1");
    const auto withExtra = [&] (int count, const juce::String& levelValue)
    {
        juce::String extra;
        for (int i = 0; i < count; ++i)
            extra << " a" << i << "=\"\"";
        return blockAround (stateDocument (params + "<PARAM id=\"level\"" + levelValue + extra + "/>"));
    };

    const Values expected = {
        {"brightness", 0.5f}, {"attack", 50.0f}, {"release", 500.0f}, {"level", -2.0f}, {"ensemble", 1.0f}};
    auto processor = createInstrument();
    restoreState (*processor, withExtra (most - 12, " value=\"-2\""));
    expectValues (*processor, expected, "the most");

    auto fresh = createInstrument();
    restoreState (*fresh, saveState (*processor));
    expectValues (*fresh, expected, "restored again");

    const std::vector<std::pair<const char*, juce::MemoryBlock>> refused = {
        {"one more", withExtra (most - 11, " value=\"-2\"")},
        // Without its value the level's PARAM would gain one when saved: one too many.
        {"one more once saved", withExtra (most - 11, "")},
    };

    for (const auto& [name, block] : refused)
    {
        auto other = createInstrument();
        restoreState (*other, block);
        expectValues (*other, defaults, name);
    }
}

TEST (SavedState, RandomAndTruncatedBlocksNeverBreakTheProcessor)
{
    // A fixed seed repeats the same blocks on each run, so the round number in a failure is enough
    // to reproduce it.
    std::mt19937 random (20261221);
    auto source = createInstrument();
    setValues (*source, changed);
    const auto valid = saveState (*source);

    auto processor = createInstrument();

    // Every truncation of a valid block: a value cut short still lands inside its range.
    for (size_t size = 0; size <= valid.getSize(); ++size)
    {
        // The processor isn't reset between sizes, so its values may stem from an earlier pass.
        // That is why the checks below ask for a value in range and not for a particular one.
        processor->setStateInformation (valid.getData(), (int)size);

        for (const auto* id : ids)
        {
            const auto& p = parameter (*processor, id);
            const float v = valueOf (*processor, id);
            EXPECT_FALSE (std::isnan (v)) << size << " " << id;
            EXPECT_GE (v, p.getNormalisableRange().start) << size << " " << id;
            EXPECT_LE (v, p.getNormalisableRange().end) << size << " " << id;
        }
    }

    // Random bytes, and a valid block with random bytes changed.
    for (int round = 0; round < 2000; ++round)
    {
        // A new copy each round, so damage doesn't add up.
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        // Even rounds replace all bytes, header included, and so rarely have a valid magic. Odd
        // rounds change one to four bytes, possibly the same one twice, and leave most of the
        // document readable. The countdown tests after decrementing, so a count of 1 runs once.
        if (round % 2 == 0)
            for (size_t i = 0; i < block.getSize(); ++i)
                bytes[i] = (juce::uint8)random();
        else
            for (int flips = 1 + (int)(random() % 4); --flips >= 0;)
                bytes[random() % block.getSize()] = (juce::uint8)random();

        // The + 1 makes the full size possible as well as 0, so damaged blocks are often cut short
        // too.
        processor->setStateInformation (block.getData(), (int)(random() % (block.getSize() + 1)));

        for (const auto* id : ids)
            ASSERT_FALSE (std::isnan (valueOf (*processor, id))) << round << " " << id;
    }

    // It still saves and restores normally afterwards.
    restoreState (*processor, valid);
    // Whatever tree the noise left behind, a good block must still replace it completely.
    expectValues (*processor, changed, "after the noise");
}
