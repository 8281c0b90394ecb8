// The built module through JUCE's VST3 hosting, as a DAW sees it: its parameter list, its
// buses, its tail and the state stream that a project stores.

#include "HostileStreams.h"
#include "support/ModuleUnderTest.h"
#include "support/PreparedInstrument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadBuiltInstrument()
{
    // loadPrepared gets the same rate and block size that the helpers below use for their buffers,
    // so a change to blockSize reaches both sides together.
    return tromvale::test::loadPrepared (tromvale::test::moduleUnderTest(), sampleRate, blockSize);
}

// The VST3 parameter ID of a parameter ID string: 31 x hash + character, top bit cleared.
juce::uint32 vst3ParameterId (const char* id)
{
    // The hash is unsigned, so long IDs wrap modulo 2^32 in a defined way. "level" gives 108,
    // 3449, 107037, 3318248 and then 102865796, which is the ID the host must report.
    juce::uint32 hash = 0;

    // The cast through unsigned char keeps a character above 127 from being sign-extended before
    // it is added.
    for (; *id != 0; ++id)
        hash = 31u * hash + (juce::uint32) (unsigned char)*id;

    return hash & 0x7fffffffu;
}

juce::HostedAudioProcessorParameter* hosted (juce::AudioProcessorParameter* parameter)
{
    // Gives null for a parameter that is not a hosted one, so callers assert the result before
    // they ask for its ID.
    return dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
}

// Renders blocks with a chord held from the first one; returns the loudest sample.
float renderChord (juce::AudioPluginInstance& instance, int blocks)
{
    return tromvale::test::playChord (instance, blocks, blockSize, 0, 0).getMagnitude (0, blocks * blockSize);
}

// Lets the component see parameter changes made by the host, as the next block does.
void processOneQuietBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// The stream that the component itself writes, from the host-side state of the instance.
juce::MemoryBlock componentStream (juce::AudioPluginInstance& instance)
{
    // The host's state is an XML document in JUCE's binary wrapping, with the component's bytes as
    // base64 text in its IComponent element. If the document or the element is absent, the result
    // is an empty block, which split() reports as not well formed.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    juce::MemoryBlock stream;

    if (xml != nullptr)
        if (const auto* component = xml->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());

    return stream;
}

juce::MemoryBlock memoryOf (const tromvale::streams::Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// Restores a component stream as the hosting restores a project: from the host's own state
// document, here holding the component's stream alone.
void restoreComponentStream (juce::AudioPluginInstance& instance, const tromvale::streams::Bytes& stream)
{
    // The tag names and JUCE's own base64 form have to match what componentStream() takes apart,
    // as both speak the hosting's format.
    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (memoryOf (stream).toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (document, hostState);
    instance.setStateInformation (hostState.getData(), (int)hostState.getSize());
}

// Result of split(). The block and the tree are filled in just before wellFormed is set, so a test
// checks that flag before it uses them.
struct ComponentStream
{
    juce::MemoryBlock processorBlock;
    juce::ValueTree privateData;
    bool wellFormed = false;
};

// Splits the stream into the processor's block and the framework's trailer: eight zero bytes,
// the private tree, its length as 64 bits and the 15 characters "JUCEPrivateData".
ComponentStream split (const juce::MemoryBlock& stream)
{
    ComponentStream result;
    const auto* bytes = static_cast<const char*> (stream.getData());
    const auto size = stream.getSize();

    // Nine bytes are the least a block can have: four of magic number, four of length and the
    // closing zero. The size test comes first because the two reads of the header need those bytes
    // to exist.
    if (size < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return result;

    // The length field counts the document alone, so 9 is added for header and closing zero: a
    // fresh block says 246 and takes 255 bytes.
    const auto blockSizeInBytes = juce::ByteOrder::littleEndianInt (bytes + 4) + 9u;
    const juce::String marker ("JUCEPrivateData");

    // Without a tree the trailer still takes 8 + 8 + 15 = 31 bytes. This check must precede the
    // reads that count back from the end of the stream.
    if (size < blockSizeInBytes + 8 + 8 + 15 || juce::String (bytes + size - 15, 15) != marker)
        return result;

    const auto treeSize = (size_t)juce::ByteOrder::littleEndianInt64 (bytes + size - 15 - 8);

    // The parts must fill the stream exactly. For a fresh one that is 255 + 8 + 29 + 8 + 15 = 315
    // bytes, so extra bytes between block and trailer are refused too.
    if (blockSizeInBytes + 8 + treeSize + 8 + 15 != size)
        return result;

    for (size_t i = 0; i < 8; ++i)
        if (bytes[blockSizeInBytes + i] != 0)
            return result;

    result.processorBlock.append (bytes, blockSizeInBytes);
    result.privateData = juce::ValueTree::readFromData (bytes + blockSizeInBytes + 8, treeSize);
    result.wellFormed = true;
    return result;
}
} // namespace

TEST (HostedInstrument, ListsTheFiveParametersThenBypassThenTheMidiControllers)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    struct Expected
    {
        const char* id;
        const char* name;
        float normalisedDefault;
    };

    // Defaults as the host sees them, from 0 to 1. The two times follow a square root over their
    // range: an attack of 24 ms in 5 to 180 ms gives sqrt (19 / 175), about 0.33. The level is
    // linear: -12 dB in -36 to 0 dB gives 24 / 36, about 0.67.
    const Expected expected[] = {
        {"brightness", "Brilliance", 0.6f},
        {"attack", "Attack (ms)", std::sqrt ((24.0f - 5.0f) / 175.0f)},
        {"release", "Release (ms)", std::sqrt ((150.0f - 30.0f) / 770.0f)},
        {"level", "Level (dB)", (-12.0f + 36.0f) / 36.0f},
        {"ensemble", "Trumpet ensemble", 0.0f},
    };

    const auto& parameters = instance->getParameters();
    // 2086 in all. The size is asserted because the fixed indices below rely on it.
    ASSERT_EQ (parameters.size(), 6 + 16 * 130);

    for (int i = 0; i < 5; ++i)
    {
        auto* p = hosted (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_NEAR (p->getDefaultValue(), expected[i].normalisedDefault, 1.0e-6f) << expected[i].id;
        // A freshly loaded instance must also stand at its defaults, not merely declare them.
        EXPECT_NEAR (p->getValue(), expected[i].normalisedDefault, 1.0e-6f) << expected[i].id;
        EXPECT_TRUE (p->isAutomatable()) << expected[i].id;
        // The hosting reports the numeric ID as decimal text, so "level" appears as "102865796".
        // Projects and automation refer to this number, so renaming an ID string would cut them
        // off.
        EXPECT_EQ (p->getParameterID(), juce::String (vst3ParameterId (expected[i].id))) << expected[i].id;
    }

    auto* bypass = hosted (parameters[5]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getParameterID(), juce::String (0x62797073));
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_TRUE (bypass->isAutomatable());
    EXPECT_EQ (instance->getBypassParameter(), parameters[5]);

    // The framework's MIDI controller parameters: channel-major, 130 numbers per channel.
    for (const auto& [channel, controller] : {std::pair{0, 0}, std::pair{0, 129}, std::pair{3, 64}, std::pair{15, 129}})
    {
        // Channel 3, controller 64 is at 6 + 390 + 64 = 460, and the last pair at 6 + 1950 + 129 =
        // 2085, the end of the list. The pairs take in both ends of channel 0, where a wrong
        // stride or offset would show.
        auto* p = hosted (parameters[6 + channel * 130 + controller]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
        EXPECT_EQ (p->getParameterID(), juce::String (0x6d636d00 + 130 * channel + controller));
    }

    for (auto* p : parameters)
        EXPECT_FALSE (p->getName (100).containsIgnoreCase ("program")) << p->getName (100);
}

TEST (HostedInstrument, HasOneOutputBusThatCanBeMonoButNothingElse)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // Builds a layout with one output bus and no input bus; the input case below adds its bus to
    // the copy.
    const auto layoutWith = [] (juce::AudioChannelSet output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    };

    // The hosting asks the module only while it is not processing.
    instance->releaseResources();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));

    // The stereo output alone was accepted above, so a refusal here can come only from the added
    // input.
    auto withInput = layoutWith (juce::AudioChannelSet::stereo());
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (instance->checkBusesLayoutSupported (withInput));

    // A refused layout must leave the current one in place, hence the channel count is read again
    // afterwards.
    EXPECT_FALSE (instance->setBusesLayout (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    ASSERT_TRUE (instance->setBusesLayout (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);

    // releaseResources() ended the earlier preparation, and the layout has changed since, so the
    // instance is prepared anew before it renders. renderChord() still hands it a two-channel
    // buffer.
    instance->prepareToPlay (sampleRate, blockSize);
    EXPECT_GT (renderChord (*instance, 4), 0.0f);
}

TEST (HostedInstrument, ReportsATailOfEightTenthsOfASecond)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    // The host gets the tail in samples: 38400 at 48 kHz.
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds() * sampleRate, 38400.0);
}

TEST (HostedInstrument, StateStreamHoldsTheBlockThenTheBypassTrailer)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    // Byte for byte what the module has always written.
    EXPECT_TRUE (componentStream (*instance) == memoryOf (tromvale::streams::freshStream()));

    // Taken apart only after the byte comparison, so that a difference there can be traced to the
    // block or to the trailer by the checks that follow.
    const auto stream = split (componentStream (*instance));
    ASSERT_TRUE (stream.wellFormed);

    // The processor's block is the one the processor writes on its own.
    const auto* block = static_cast<const char*> (stream.processorBlock.getData());
    EXPECT_EQ (block[stream.processorBlock.getSize() - 1], 0);
    // Skips the 8 header bytes and leaves out the closing zero: of the 255 bytes of a fresh block,
    // 246 are parsed.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (block + 8, (int)stream.processorBlock.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Tromvale");
    EXPECT_EQ (xml->getNumChildElements(), 5);
    EXPECT_EQ (xml->getChildByAttribute ("id", "level")->getDoubleAttribute ("value"), -12.0);

    EXPECT_TRUE (stream.privateData.hasType ("JUCEPrivateData"));
    // Bypass must be the sole property, so anything else stored in the private tree shows up here.
    EXPECT_EQ (stream.privateData.getNumProperties(), 1);
    EXPECT_TRUE (stream.privateData.hasProperty ("Bypass"));
    EXPECT_FALSE ((bool)stream.privateData["Bypass"]);
}

TEST (HostedInstrument, BypassIsSavedInTheTrailerAndRestoredWithTheParameters)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    auto& parameters = instance->getParameters();
    // The level runs linearly from -36 to 0 dB, so 0.5 is -36 + 18 = -18 dB.
    parameters[3]->setValueNotifyingHost (0.5f); // "level" to -18 dB
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    // Has to come before the state is read: until a block is processed, the component may still
    // hold the old values and would save those.
    processOneQuietBlock (*instance);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    const auto stream = split (componentStream (*instance));
    ASSERT_TRUE (stream.wellFormed);
    EXPECT_TRUE ((bool)stream.privateData["Bypass"]);

    const auto processorXml = juce::String::fromUTF8 (static_cast<const char*> (stream.processorBlock.getData()) + 8,
                                                      (int)stream.processorBlock.getSize() - 9);
    // Bypass belongs to the trailer alone. If the processor's document held it as well, a restore
    // would have two sources for one value.
    EXPECT_FALSE (processorXml.containsIgnoreCase ("bypass")) << processorXml;
    EXPECT_FALSE (processorXml.contains ("byps")) << processorXml;

    // A second instance starts from the defaults, so the values found in it can have come only
    // from the saved state.
    const auto restored = loadBuiltInstrument();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int)saved.getSize());

    EXPECT_NEAR (restored->getParameters()[3]->getValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
    // The chord is rendered to show that the restored bypass reaches the audio, not just the
    // host's parameter.
    EXPECT_EQ (renderChord (*restored, 8), 0.0f);

    // Its own saved stream says bypassed again.
    const auto again = split (componentStream (*restored));
    ASSERT_TRUE (again.wellFormed);
    EXPECT_TRUE ((bool)again.privateData["Bypass"]);
}

TEST (HostedInstrument, BypassSilencesEveryBlock)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);
    // Shows first that the chord is audible, since silence under bypass would otherwise prove
    // nothing.
    ASSERT_GT (renderChord (*instance, 4), 0.0f);

    // Drops the chord that the line above left held, so the next check begins without sounding
    // notes.
    instance->reset();
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    EXPECT_EQ (renderChord (*instance, 8), 0.0f);

    // Switching back plays again, and notes held from before are silenced too.
    instance->getBypassParameter()->setValueNotifyingHost (0.0f);
    EXPECT_GT (renderChord (*instance, 4), 0.0f);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    // The chord from the line before is still held, and renderChord() starts it once more. A peak
    // of exactly 0 includes the first block after the switch, so no fade may leak through.
    EXPECT_EQ (renderChord (*instance, 4), 0.0f);
}

TEST (HostedInstrument, HostileComponentStreamsKeepTheBlockAndTakeBypassOnlyFromAReadableTrailer)
{
    // One instance, put back to a fresh one's state before each stream (loading one per stream
    // would take a tenth of a second each).
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);
    const auto fresh = memoryOf (tromvale::streams::freshStream());

    for (const auto& row : tromvale::streams::hostileStreams())
    {
        restoreComponentStream (*instance, tromvale::streams::freshStream());
        // Asserted, because a row that started from the leftovers of the one before could pass or
        // fail for the wrong reason.
        ASSERT_TRUE (componentStream (*instance) == fresh);
        restoreComponentStream (*instance, row.stream);

        // Every row ends in one of four states: the saved or the fresh block, each with bypass on
        // or off. Comparing the whole stream also catches a half-applied restore.
        const auto expected = tromvale::streams::expectedState (row.savedBlockRestored, row.bypass);
        EXPECT_TRUE (componentStream (*instance) == memoryOf (expected)) << row.name;
        // The host's own copy of the parameter must agree with what the component would save.
        EXPECT_EQ (instance->getBypassParameter()->getValue(), row.bypass ? 1.0f : 0.0f) << row.name;
    }
}

// A dense block, a thousand note events (a sequencer chasing notes, a drum roll), reaches the
// instrument without the wrapper's MIDI buffer growing on the audio thread (the rtsan build stops
// at any allocation there), and plays.
TEST (HostedInstrument, ABlockOfAThousandEventsPlays)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 1000; ++i)
        midi.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 40 + i % 40, (juce::uint8)100)
                                  : juce::MidiMessage::noteOff (1, 40 + i % 40),
                       i * blockSize / 1000);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), blockSize - 1);
    instance->processBlock (buffer, midi);
    processOneQuietBlock (*instance);
    EXPECT_GT (renderChord (*instance, 2), 0.0f);
}
