// The module through the SDK's interfaces at the limits hosts and validators go to: absurd
// sample rates and block sizes, blocks longer than announced or without outputs, bus
// arrangements with absurd counts, activation and processing switched in every order, and
// parameter changes at and beyond the ends of the parameters. Every call must answer with an
// error or a sane result: whatever process writes is finite and within [-1, 1].
#include "SdkHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;
using tromvale::sdk::AudioBlock;
using tromvale::sdk::firstMidiControllerId;
using tromvale::sdk::Instance;
using tromvale::sdk::Module;

namespace
{
// Drives the module with raw VST3 calls, some within the rules and some far outside them, and
// judges the results by return code, by the samples written and by whether a later ordinary block
// still sounds. Each test takes its instances from the fixture's module and brings them through
// setup, start, process and stop, except where the order itself is under test. A chord goes into
// the shared AudioBlock ahead of the calls that must sound, so that a dead instance can be told
// from a working one by its peak.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int32 longestBlock = 4096;

class HostBoundary : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, so the tests use the
    // module without checking it again.
    void SetUp() override { ASSERT_EQ (module.error(), ""); }

    // A chord starting at the block's first sample.
    static void chord (AudioBlock& block)
    {
        // No test sends a matching note-off, so an instance that gets several blocks is given each
        // new chord while the earlier notes are still held.
        for (const int16 pitch : {60, 64, 67})
            block.events.noteOn (0, pitch, 0.8f);
    }

    // Loaded anew for each test, and as a fixture member it outlives the instances that the test
    // bodies create from it.
    Module module;
};

// Names a case in failure messages; std::to_string prints the NaN and infinite rates as words, so
// those cases stay recognisable.
std::string describe (double sampleRate, int32 maxSamples)
{
    return std::to_string (sampleRate) + " Hz, blocks of up to " + std::to_string (maxSamples);
}
} // namespace

TEST_F (HostBoundary, AnySampleRateAndBlockSizeGivesAnErrorOrSaneOutput)
{
    // One block serves all 60 combinations of 12 rates and 5 sizes, so its length is the upper
    // limit for the sample counts used below.
    AudioBlock block (longestBlock);

    for (const double rate :
         {1.0, 100.0, 8000.0, 44100.0, 48000.0, 192000.0, 768000.0, 1.0e7, 0.0, -44100.0, notANumber, infinity})
        for (const int32 maxSamples : {0, 1, 512, 1 << 20, -1})
        {
            const auto context = describe (rate, maxSamples);
            Instance instance (module);
            ASSERT_TRUE (instance.isValid());

            // Kept, not asserted, because absurd values may be refused. The calls that follow are
            // made either way, as by a host that ignores the answer.
            const bool accepted = instance.setup (rate, maxSamples) == kResultOk;
            instance.start();

            // The announced size (up to the longest block here), then single samples.
            for (const int32 numSamples : {std::clamp (maxSamples, 0, longestBlock), 1, 1})
            {
                // For a maxSamples of 1 << 20 the first round has 4096 samples, and for -1 it has
                // 0, so no call asks for more than the buffers hold.
                chord (block);

                // Refusing is a valid answer here, and the samples are judged only where the call
                // claims success.
                if (block.process (*instance.processor, numSamples) == kResultOk)
                {
                    EXPECT_TRUE (block.isSane (numSamples)) << context << ", " << numSamples << " samples";
                }
            }

            // A rate that a studio uses, with blocks that fit, plays.
            if (accepted && rate >= 44100.0 && rate <= 192000.0 && maxSamples >= 512)
            {
                // Six combinations can get here: 44100, 48000 and 192000 Hz, each with 512 or 1 <<
                // 20 samples. A NaN rate fails both comparisons and stays out.
                chord (block);
                ASSERT_EQ (block.process (*instance.processor, 512), kResultOk) << context;
                EXPECT_GT (block.peak (512), 0.0f) << context;
            }

            instance.stop();
        }
}

TEST_F (HostBoundary, TheLongestAnnouncedBlockPlays)
{
    // 1048576 samples, nearly 22 seconds at 48 kHz, go through in a single process call; the test
    // above stops at 4096.
    constexpr int32 maxSamples = 1 << 20;
    Instance instance (module);
    ASSERT_EQ (instance.setup (48000.0, maxSamples), kResultOk);
    instance.start();

    AudioBlock block (maxSamples);
    chord (block);
    ASSERT_EQ (block.process (*instance.processor, maxSamples), kResultOk);
    EXPECT_TRUE (block.isSane (maxSamples));
    EXPECT_GT (block.peak (maxSamples), 0.0f);
    instance.stop();
}

TEST_F (HostBoundary, BlocksThatBreakTheRulesGiveAnErrorOrSaneOutput)
{
    Instance instance (module);
    ASSERT_EQ (instance.setup (48000.0, 64), kResultOk);
    instance.start();
    // The buffers have room for 4096 samples although only 64 are announced, so the overlong cases
    // break the agreement with the processor without running out of memory to write to.
    AudioBlock block (longestBlock);

    // What the answer must be: the block played, an error, or either, so long as nothing
    // breaks (the buffers are not all handed over, or not as arranged).
    enum class Answer
    {
        plays,
        // The call must fail and still leave zeros over the whole requested length, so a host that
        // ignores the error plays silence.
        silenceAndError,
        // Only the result is judged: a count of -1 leaves no range of samples to look at.
        error,
        anything
    };

    struct Case
    {
        const char* name;
        int32 numSamples;
        // Applied to the prepared data just before the call, so it overrides what the block filled
        // in.
        std::function<void (Vst::ProcessData&)> change;
        Answer answer;
    };

    const auto none = [] (Vst::ProcessData&) {};
    // The first two counts mark both ends of the excess: 65 is one sample over the announced 64,
    // and 4096 fills the buffers.
    const Case cases[] = {
        {"more samples than announced", 65, none, Answer::silenceAndError},
        {"far more samples than announced", longestBlock, none, Answer::silenceAndError},
        {"a negative sample count", -1, none, Answer::error},
        {"zero samples", 0, none, Answer::anything},
        {"zero samples and no buses", 0, [] (Vst::ProcessData& d) { d.numOutputs = 0; }, Answer::anything},
        {"no output buses", 64, [] (Vst::ProcessData& d) { d.numOutputs = 0; }, Answer::anything},
        {"no output array", 64, [] (Vst::ProcessData& d) { d.outputs = nullptr, d.numOutputs = 0; }, Answer::anything},
        {"no channel pointers",
         64,
         [] (Vst::ProcessData& d) { d.outputs->channelBuffers32 = nullptr; },
         Answer::anything},
        {"one channel where two were arranged",
         64,
         [] (Vst::ProcessData& d) { d.outputs->numChannels = 1; },
         Answer::anything},
        {"no events or changes",
         64,
         [] (Vst::ProcessData& d) { d.inputEvents = nullptr, d.inputParameterChanges = nullptr; },
         Answer::plays},
        {"silence flags set on every output",
         64,
         [] (Vst::ProcessData& d) { d.outputs->silenceFlags = ~uint64{0}; },
         Answer::plays},
        {"a 64-bit sample size in the data alone",
         64,
         [] (Vst::ProcessData& d) { d.symbolicSampleSize = Vst::kSample64; },
         Answer::anything},
        {"the offline mode", 64, [] (Vst::ProcessData& d) { d.processMode = Vst::kOffline; }, Answer::plays},
    };

    // All cases run on the same started instance, so damage done by one would show in the ordinary
    // block that follows it.
    for (const auto& c : cases)
    {
        chord (block);
        // Preparing and processing are separate calls here so that the case can alter the data in
        // between.
        auto& data = block.prepare (c.numSamples);
        c.change (data);
        const auto result = instance.processor->process (data);
        // Without this, the chord added below would join the three notes still in the list.
        block.events.clear();

        switch (c.answer)
        {
        case Answer::plays:
            EXPECT_EQ (result, kResultOk) << c.name;
            EXPECT_TRUE (block.isSane (c.numSamples)) << c.name;
            EXPECT_GT (block.peak (c.numSamples), 0.0f) << c.name;
            break;
        case Answer::silenceAndError:
            EXPECT_NE (result, kResultOk) << c.name;
            EXPECT_TRUE (block.isSane (c.numSamples)) << c.name;
            EXPECT_EQ (block.peak (c.numSamples), 0.0f) << c.name;
            break;
        case Answer::error:
            EXPECT_NE (result, kResultOk) << c.name;
            break;
        case Answer::anything:
            break;
        }

        // The next block that keeps the rules plays.
        chord (block);
        // There is no stop, setup or start after the odd call, so the instance has to recover by
        // itself in the very next block.
        ASSERT_EQ (block.process (*instance.processor, 64), kResultOk) << "after " << c.name;
        EXPECT_TRUE (block.isSane (64)) << "after " << c.name;
        EXPECT_GT (block.peak (64), 0.0f) << "after " << c.name;
    }

    instance.stop();
}

TEST_F (HostBoundary, BusArrangementsWithAbsurdCountsAreAnsweredAndChangeNothingElse)
{
    Instance instance (module);
    auto& processor = *instance.processor;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement every[64];
    // All bits set stands for every speaker at once, which is neither of the two arrangements
    // accepted below.
    std::fill (std::begin (every), std::end (every), ~Vst::SpeakerArrangement{0});

    struct Case
    {
        const char* name;
        Vst::SpeakerArrangement* inputs;
        int32 numIns;
        Vst::SpeakerArrangement* outputs;
        int32 numOuts;
    };

    // The highest counts claim far more entries than the 64 that exist, so the count has to be
    // judged before the array is read.
    const Case cases[] = {
        {"negative counts", &stereo, -1, &stereo, -1},
        {"the lowest counts", &stereo, std::numeric_limits<int32>::min(), &stereo, std::numeric_limits<int32>::min()},
        {"more outputs than buses", nullptr, 0, every, 64},
        {"the highest counts", every, std::numeric_limits<int32>::max(), every, std::numeric_limits<int32>::max()},
        {"counts without arrays", nullptr, 1, nullptr, 1},
        {"an output count without its array", nullptr, 0, nullptr, 1},
        {"every speaker on the output", nullptr, 0, every, 1},
        {"no speakers on the output", nullptr, 0, every + 63, 0},
    };

    for (const auto& c : cases)
    {
        // The result is ignored, since a refusal and an adjustment are both allowed; the checks
        // below look at what the buses are afterwards.
        processor.setBusArrangements (c.inputs, c.numIns, c.outputs, c.numOuts);

        // Zero is neither mono nor stereo, so a call that reports success without writing an
        // arrangement fails the check.
        Vst::SpeakerArrangement current = 0;
        ASSERT_EQ (processor.getBusArrangement (Vst::kOutput, 0, current), kResultOk) << c.name;
        EXPECT_TRUE (current == Vst::SpeakerArr::kMono || current == Vst::SpeakerArr::kStereo) << c.name;
        EXPECT_EQ (instance.component->getBusCount (Vst::kAudio, Vst::kInput), 0) << c.name;
        EXPECT_EQ (instance.component->getBusCount (Vst::kAudio, Vst::kOutput), 1) << c.name;
    }

    // It still plays in stereo.
    ASSERT_EQ (processor.setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
    // Setup and start come after the arrangement, because VST3 expects buses to be arranged while
    // the component is inactive.
    ASSERT_EQ (instance.setup (48000.0, 512), kResultOk);
    instance.start();
    AudioBlock block (512);
    chord (block);
    ASSERT_EQ (block.process (processor, 512), kResultOk);
    EXPECT_TRUE (block.isSane (512));
    EXPECT_GT (block.peak (512), 0.0f);
    instance.stop();
}

TEST_F (HostBoundary, ActivationAndProcessingInEveryOrder)
{
    struct Step
    {
        const char* name;
        std::function<void (Instance&, AudioBlock&)> run;
    };

    // "process" must stay last, because the closing block of every sequence runs steps[count - 1].
    const Step steps[] = {
        {"setup", [] (Instance& i, AudioBlock&) { i.setup (44100.0, 256); }},
        {"activate", [] (Instance& i, AudioBlock&) { i.component->setActive (true); }},
        {"deactivate", [] (Instance& i, AudioBlock&) { i.component->setActive (false); }},
        {"start processing", [] (Instance& i, AudioBlock&) { i.processor->setProcessing (true); }},
        {"stop processing", [] (Instance& i, AudioBlock&) { i.processor->setProcessing (false); }},
        {"process",
         [] (Instance& i, AudioBlock& b)
         {
             chord (b);

             // A block may be refused, for instance before setup or while inactive, so the output
             // is checked only on success.
             if (b.process (*i.processor, 256) == kResultOk)
             {
                 EXPECT_TRUE (b.isSane (256));
             }
         }},
    };

    AudioBlock block (256);
    constexpr size_t count = std::size (steps);

    // Six steps in three places give 216 sequences, repeats included. For a = 5, b = 0, c = 1 the
    // order is process, setup, activate, and then the closing process.
    for (size_t a = 0; a < count; ++a)
        for (size_t b = 0; b < count; ++b)
            for (size_t c = 0; c < count; ++c)
            {
                // Puts the order into every failure message, including those raised inside the
                // step functions, which do not know which sequence they belong to.
                SCOPED_TRACE (std::string (steps[a].name) + ", " + steps[b].name + ", " + steps[c].name);
                Instance instance (module);
                ASSERT_TRUE (instance.isValid());

                for (const auto index : {a, b, c})
                    steps[index].run (instance, block);

                // Whatever came before, a block is answered.
                steps[count - 1].run (instance, block);
                // Called whatever state the steps left, so stopping an instance that was never
                // activated is covered too.
                instance.stop();
            }
}

TEST_F (HostBoundary, ParameterChangesAtAndBeyondTheEndsGiveSaneOutputAndAReadableState)
{
    Instance instance (module);
    ASSERT_TRUE (instance.isValid());

    // The five parameters and the bypass switch as the controller lists them, the framework's
    // MIDI-controller parameters (130 per channel, 16 channels: 128 controllers, aftertouch and
    // the pitch wheel), and IDs just outside them.
    std::vector<Vst::ParamID> ids;
    std::map<Vst::ParamID, double> defaults; // 0 for the MIDI controllers

    // These six must be the first entries of ids: the controller loop further down reaches them by
    // the indices 0 to 5.
    for (int32 i = 0; i < 6; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
        ids.push_back (info.id);
        defaults[info.id] = info.defaultNormalizedValue;
    }

    // 2080 IDs in all, so the last one is firstMidiControllerId + 2079 and the one at + 2080 is
    // already outside. Offsets 128 and 129 are the first channel's aftertouch and pitch wheel.
    constexpr Vst::ParamID controllerCount = 16 * 130;

    for (const auto id : {firstMidiControllerId,
                          firstMidiControllerId + 128,
                          firstMidiControllerId + 129,
                          firstMidiControllerId + controllerCount - 1,
                          firstMidiControllerId + controllerCount,
                          firstMidiControllerId - 1,
                          Vst::ParamID{0},
                          ~Vst::ParamID{0}})
        ids.push_back (id);

    // Normalised values run from 0 to 1, so the first two are the ends and the other seven lie
    // outside or are not finite.
    const double values[] = {0.0, 1.0, -1.0, 2.0, 1.0e300, -1.0e300, notANumber, infinity, -infinity};
    // In a block of 64 samples, 0 and 63 are the first and last positions and the other four fall
    // outside it. The list is also out of time order, with -1 after 64.
    const int32 offsets[] = {0, 63, 64, -1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min()};

    ASSERT_EQ (instance.setup (48000.0, 64), kResultOk);
    instance.start();
    AudioBlock block (64);

    for (const auto id : ids)
        for (const auto value : values)
        {
            const auto context = std::to_string (id) + " = " + std::to_string (value);
            chord (block);

            // All six points go into one block, so the processor meets valid and invalid offsets
            // for the same parameter together.
            for (const auto offset : offsets)
                block.changes.add (id, offset, value);

            // Here an error is not accepted: a bad point must not cost the host its block. A peak
            // is not demanded, as a parameter at its end may leave silence.
            ASSERT_EQ (block.process (*instance.processor, 64), kResultOk) << context;
            EXPECT_TRUE (block.isSane (64)) << context;

            // Back to the default before the next case, in a block of its own.
            block.changes.add (id, 0, defaults[id]);
            block.process (*instance.processor, 64);
        }

    // The same values through the controller, as a host's own editor would set them.
    for (size_t i = 0; i < 6; ++i)
        for (const auto value : values)
        {
            const auto context = "controller: " + std::to_string (ids[i]) + " = " + std::to_string (value);
            // Nothing is queued in block.changes this time, so the value reaches the plug-in
            // through the controller alone.
            instance.controller->setParamNormalized (ids[i], value);
            chord (block);
            ASSERT_EQ (block.process (*instance.processor, 64), kResultOk) << context;
            EXPECT_TRUE (block.isSane (64)) << context;
            instance.controller->setParamNormalized (ids[i], defaults[ids[i]]);
        }

    // And the instrument still plays.
    chord (block);
    // Every case above ended by putting its default back, so the chord has to sound again.
    ASSERT_EQ (block.process (*instance.processor, 64), kResultOk);
    EXPECT_GT (block.peak (64), 0.0f);

    instance.stop();

    // Every parameter kept a value that saves and restores as it is.
    const auto state = instance.getState();
    // This instance is never set up or started, so the state has to restore and save without
    // either.
    Instance restored (module);
    restored.setState (state);
    // Whole streams are compared: an out-of-range value that loading corrected would be written
    // back as different bytes.
    EXPECT_TRUE (restored.getState() == state);
}
