/*
 * Checks the processor from a host's side: buses, identity, parameters, programs, MIDI handling,
 * silence and sample rates. Tests get a fresh processor from createInstrument, and those that
 * listen for sound pass it through render, which hands one dirty buffer to processBlock and
 * returns the result for isExactlySilent or peak to judge. Notes live in the processor and not in
 * the buffer, so one render can start a note that a later render still hears. A layout has to be
 * set before prepareToPlay and both before rendering, except where a test leaves a step out on
 * purpose.
 */
#include "ParameterIds.h"
#include "Processor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace tromvale::test;
using juce::AudioChannelSet;

namespace
{
// Every sample of every channel is exactly +0 or -0.
bool isExactlySilent (const juce::AudioBuffer<float>& buffer)
{
    // NaN compares unequal to zero, so a NaN left over from dirtyBuffer also makes this false. A
    // buffer without samples counts as silent.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (ch, i) != 0.0f)
                return false;

    return true;
}

// Largest absolute sample over the channels, or 0 for a buffer that has none.
float peak (const juce::AudioBuffer<float>& buffer)
{
    float result = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    return result;
}

// A buffer full of what a host might leave in it: the processor must overwrite all of it.
juce::AudioBuffer<float> dirtyBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    // Samples 0, 3, 6 and so on become NaN, the others 0.75. Starting at 0 makes even a one-sample
    // block dirty, and a processor that added to the buffer instead of overwriting it would keep
    // the NaN.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, i % 3 == 0 ? std::nanf ("") : 0.75f);

    return buffer;
}

// Takes the MIDI by value because processBlock empties the buffer it is given; a caller can then
// play the same chord twice. The width follows the current output bus, so a layout change shows up
// in the next call.
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, int samples, juce::MidiBuffer midi = {})
{
    auto buffer = dirtyBuffer (processor.getMainBusNumOutputChannels(), samples);
    processor.processBlock (buffer, midi);
    return buffer;
}

// The cast picks the overload with a velocity from 0 to 127, not the one with a float from 0 to 1.
juce::MidiBuffer noteOn (int note = 60, int sample = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), sample);
    return midi;
}

// One row of the layout table. An input that holds a disabled set still adds a bus, which is a
// different layout from having no input bus.
struct LayoutCase
{
    const char* name;
    std::optional<AudioChannelSet> input; // no input bus at all when empty
    AudioChannelSet output;
    bool accepted;
};
} // namespace

TEST (Processor, DeclaresOneOutputBusAndNoInput)
{
    auto processor = createInstrument();

    EXPECT_EQ (processor->getBusCount (true), 0);
    // Has to stop the test on failure: without this bus, getBus returns null and the lines below
    // would dereference it.
    ASSERT_EQ (processor->getBusCount (false), 1);

    const auto* output = processor->getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsMonoAndStereoOutputOnly)
{
    auto processor = createInstrument();
    // JUCE declares isBusesLayoutSupported as protected in AudioProcessor, so the test calls it on
    // the concrete class.
    auto& tromvale = dynamic_cast<tromvale::Tromvale&> (*processor);

    // The decision goes by channel set and not by channel count: two discrete channels are refused
    // although stereo has two as well. A disabled input is as good as none, while an enabled one
    // is refused even when it matches the output.
    const LayoutCase cases[] = {
        {"stereo", std::nullopt, AudioChannelSet::stereo(), true},
        {"mono", std::nullopt, AudioChannelSet::mono(), true},
        {"disabled input, stereo", AudioChannelSet::disabled(), AudioChannelSet::stereo(), true},
        {"stereo input", AudioChannelSet::stereo(), AudioChannelSet::stereo(), false},
        {"mono input, mono output", AudioChannelSet::mono(), AudioChannelSet::mono(), false},
        {"5.1", std::nullopt, AudioChannelSet::create5point1(), false},
        {"LCR", std::nullopt, AudioChannelSet::createLCR(), false},
        {"two discrete channels", std::nullopt, AudioChannelSet::discreteChannels (2), false},
        {"no output", std::nullopt, AudioChannelSet::disabled(), false},
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.input.has_value())
            layout.inputBuses.add (*c.input);

        layout.outputBuses.add (c.output);
        EXPECT_EQ (tromvale.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // No output bus at all, unlike the "no output" row, which has one that is disabled. Code that
    // looks up the first output bus must cope with an empty list.
    juce::AudioProcessor::BusesLayout withoutOutputBus;
    EXPECT_FALSE (tromvale.isBusesLayoutSupported (withoutOutputBus));
}

TEST (Processor, SwitchesToMonoAndKeepsItsLayoutWhenRefused)
{
    auto processor = createInstrument();

    // The first refusal must leave the stereo default. The second, after the switch, must leave
    // mono, which shows that a refused layout keeps the current one and does not go back to the
    // default.
    juce::AudioProcessor::BusesLayout surround;
    surround.outputBuses.add (AudioChannelSet::create5point1());
    EXPECT_FALSE (processor->setBusesLayout (surround));
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 1);

    processor->prepareToPlay (48000.0, 256);
    EXPECT_GT (peak (render (*processor, 256, noteOn())), 0.0f);
    EXPECT_FALSE (processor->setBusesLayout (surround));
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 1);
}

TEST (Processor, ReportsItsIdentityAndCapabilities)
{
    auto processor = createInstrument();

    EXPECT_EQ (processor->getName(), "Tromvale");
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.8);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->supportsMPE());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

// Parameters follow the knobs table row by row, with the ensemble toggle last. A new knob row
// changes the expected count here by itself, but the smoke test's fixed 5 has to be edited by
// hand.
TEST (Processor, MakesItsParametersFromTheTable)
{
    auto processor = createInstrument();
    const auto& list = processor->getParameters();
    ASSERT_EQ (list.size(), (int)tromvale::parameters::knobs.size() + 1);

    for (size_t i = 0; i < tromvale::parameters::knobs.size(); ++i)
    {
        const auto& row = tromvale::parameters::knobs[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (list[(int)i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.label);
        // Compared exactly, without a tolerance, as the values should be the table's own floats
        // passed on unchanged.
        EXPECT_EQ (p->range.start, row.range.start);
        EXPECT_EQ (p->range.end, row.range.end);
        EXPECT_EQ (p->range.interval, row.range.interval);
        EXPECT_EQ (p->range.skew, row.range.skew);
        EXPECT_EQ (p->get(), row.defaultValue);
    }

    auto* toggle = dynamic_cast<juce::AudioParameterBool*> (list.getLast());
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getParameterID(), tromvale::parameters::ensemble.id);
    EXPECT_EQ (toggle->getName (100), tromvale::parameters::ensemble.label);
    EXPECT_EQ (toggle->get(), tromvale::parameters::ensemble.defaultValue);
}

TEST (Processor, HasOneUnnamedProgramThatCannotChange)
{
    auto processor = createInstrument();
    const auto stateBefore = saveState (*processor);

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // Programs 3 and 7 do not exist, and renaming program 0 must have no effect either. The state
    // saved before these calls is compared at the end to show that none of them left a trace.
    processor->setCurrentProgram (0);
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Lead");
    processor->changeProgramName (7, "Other");

    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (int index : {0, 1, 7, -1})
        EXPECT_TRUE (processor->getProgramName (index).isEmpty()) << index;

    EXPECT_EQ (saveState (*processor), stateBefore);
}

TEST (Processor, EmptiesTheMidiBufferWhateverItHeld)
{
    auto processor = createInstrument();
    processor->prepareToPlay (44100.0, 128);

    const juce::uint8 sysex[] = {0x7d, 0x01, 0x02};
    const std::vector<std::pair<const char*, std::vector<juce::MidiMessage>>> cases = {
        {"nothing", {}},
        {"note on and off", {juce::MidiMessage::noteOn (1, 64, 0.8f), juce::MidiMessage::noteOff (1, 64)}},
        {"controllers on every channel",
         {juce::MidiMessage::controllerEvent (1, 64, 127),
          juce::MidiMessage::controllerEvent (16, 1, 5),
          juce::MidiMessage::allNotesOff (3),
          juce::MidiMessage::allSoundOff (4)}},
        {"pitch wheel and pressure",
         {juce::MidiMessage::pitchWheel (2, 12000), juce::MidiMessage::channelPressureChange (2, 90)}},
        {"system exclusive and clock",
         {juce::MidiMessage::createSysExMessage (sysex, 3), juce::MidiMessage::midiClock()}},
        {"program change", {juce::MidiMessage::programChange (1, 5)}},
    };

    for (const auto& [name, messages] : cases)
    {
        juce::MidiBuffer midi;
        int position = 0;

        // The longest list has four messages, which land at samples 0, 40, 80 and 120, all inside
        // the 128-sample block.
        for (const auto& m : messages)
            midi.addEvent (m, position++ * 40);

        // Events at and past the end of the block too.
        if (!messages.empty())
            midi.addEvent (messages.front(), 128 + 1000);

        // Calls processBlock directly because render works on its own copy of the MIDI, so the
        // emptied buffer would not be seen here.
        juce::AudioBuffer<float> buffer (2, 128);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << name;
    }
}

TEST (Processor, WithoutNotesProducesExactZerosOverADirtyBuffer)
{
    for (const int channels : {1, 2})
    {
        auto processor = createInstrument();

        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (AudioChannelSet::canonicalChannelSet (channels));
        // Stops here on failure, since the renders below would otherwise test the default stereo
        // width under the label of another.
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (48000.0, 1024);

        for (const int samples : {1, 7, 512, 1024})
            EXPECT_TRUE (isExactlySilent (render (*processor, samples))) << channels << " channels, " << samples;

        // Controllers and note-offs without notes sound nothing either.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 2);
        EXPECT_TRUE (isExactlySilent (render (*processor, 256, midi))) << channels << " channels";
    }
}

// Each stop is preceded by a check that the chord sounds, as silence afterwards would prove
// nothing without it. The very next block must be exact zeros, so neither call may leave a release
// tail. The second chord also shows that reset alone leaves the processor playable.
TEST (Processor, ResetAndPrepareStopEverySoundingNote)
{
    auto processor = createInstrument();
    processor->prepareToPlay (48000.0, 512);

    juce::MidiBuffer chord;
    for (int note : {48, 55, 60, 64, 67})
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)110), 0);

    ASSERT_GT (peak (render (*processor, 512, chord)), 0.0f);
    processor->reset();
    EXPECT_TRUE (isExactlySilent (render (*processor, 512)));

    ASSERT_GT (peak (render (*processor, 512, chord)), 0.0f);
    processor->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (isExactlySilent (render (*processor, 256)));
}

TEST (Processor, SurvivesAnySequenceOfPrepareResetAndRelease)
{
    auto processor = createInstrument();
    // Goes up by one in each of the 18 passes, so they play notes 40 % 90 + 10 = 50 up to 57 % 90
    // + 10 = 67. The formula keeps to 10 to 99, within MIDI's range, if more rates are added.
    int note = 40;

    for (const double rate : {44100.0, 48000.0, 96000.0, 22050.0, 192000.0, 44100.0})
    {
        for (const int blockSize : {32, 512, 4096})
        {
            processor->prepareToPlay (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);

            // Half a block, so the note sounds before the block ends at any rate.
            const auto sound = render (*processor, blockSize, noteOn (note++ % 90 + 10, blockSize / 4));
            EXPECT_GT (peak (sound), 0.0f) << rate << " Hz, " << blockSize;
            EXPECT_LE (peak (sound), 1.0f);

            processor->reset();
            processor->reset();
            EXPECT_TRUE (isExactlySilent (render (*processor, blockSize))) << rate << " Hz, " << blockSize;

            // An empty buffer always counts as silent, so this line only checks that a block of no
            // samples can be processed at all.
            EXPECT_TRUE (isExactlySilent (render (*processor, 0)));
            // The last pass prepared for 44.1 kHz and blocks of 4096, which is the setup the
            // render after the loop goes on using.
            processor->releaseResources();
        }
    }

    // Still usable after a release, without a new prepare.
    EXPECT_GT (peak (render (*processor, 4096, noteOn (72))), 0.0f);
}

TEST (Processor, PlaysFromOneHertzToTenMegahertzAndIsSilentAtAnyOtherRate)
{
    auto processor = createInstrument();

    // Never prepared: silent.
    EXPECT_TRUE (isExactlySilent (render (*processor, 256, noteOn())));

    // NaN fails every comparison, so a check that only rejects rates that are too low or too high
    // would let it through.
    for (const double rate : {0.0, 0.5, 1.0e-300, -48000.0, 1.0001e7, HUGE_VAL, -HUGE_VAL, std::nan ("")})
    {
        processor->prepareToPlay (rate, 256);
        EXPECT_TRUE (isExactlySilent (render (*processor, 256, noteOn()))) << rate;
    }

    // Every harmonic of a note lies above half of 1 Hz, so only the output's range shows there.
    for (const double rate : {1.0, 1000.0, 48000.0, 1.0e7})
    {
        // The same processor has just been through the refused rates, so this also shows that a
        // valid prepare brings it back.
        processor->prepareToPlay (rate, 256);
        const auto sound = render (*processor, 256, noteOn());
        EXPECT_LE (peak (sound), 1.0f) << rate;

        if (rate > 1.0)
        {
            EXPECT_GT (peak (sound), 0.0f) << rate;
        }
    }
}
