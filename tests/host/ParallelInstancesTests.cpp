// Several instances of the module in one process, each rendering on an audio thread of its own
// while the host's thread saves and restores their states, as hosts process tracks in parallel.
// Run under ThreadSanitizer too (the tsan presets): state that instances share shows
// up there.
#include "HostileStreams.h"
#include "SdkHost.h"
#include "support/StressTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace tromvale;

namespace
{
using Clock = std::chrono::steady_clock;

struct Track
{
    explicit Track (const sdk::Module& module) : instance (module) {}

    sdk::Instance instance;
    std::atomic<int> blocks{0};
    std::atomic<int> insaneBlocks{0};
};

// The audio thread of one track: blocks of random sizes with notes, the pitch wheel and level
// automation, until the end.
void render (Track& track, unsigned seed, Clock::time_point end)
{
    constexpr int32 maxSamples = 256;
    constexpr Vst::ParamID pitchWheel = sdk::firstMidiControllerId + 129;
    std::mt19937 random (seed);
    sdk::AudioBlock block (maxSamples);
    Vst::ParameterInfo level{};
    track.instance.controller->getParameterInfo (3, level);

    while (Clock::now() < end)
    {
        const auto numSamples = (int32)(1 + random() % maxSamples);

        for (int event = 0; event < 3; ++event)
        {
            const auto pitch = (int16)(36 + random() % 60);
            const auto offset = (int32)(random() % (unsigned)numSamples);

            if (random() % 2 == 0)
                block.events.noteOn (offset, pitch, 0.8f);
            else
                block.events.noteOff (offset, pitch);
        }

        block.changes.add (pitchWheel, 0, (double)(random() % 1000) / 1000.0);
        block.changes.add (level.id, 0, (double)(random() % 1000) / 1000.0);

        if (block.process (*track.instance.processor, numSamples) != kResultOk || !block.isSane (numSamples))
            ++track.insaneBlocks;

        ++track.blocks;
    }
}
} // namespace

TEST (ParallelInstances, RenderOnTheirOwnThreadsWhileTheirStatesAreSavedAndRestored)
{
    const sdk::Module module;
    ASSERT_EQ (module.error(), "");

    std::vector<std::unique_ptr<Track>> tracks;

    for (int i = 0; i < 4; ++i)
    {
        auto& track = *tracks.emplace_back (std::make_unique<Track> (module));
        ASSERT_TRUE (track.instance.isValid());

        ASSERT_EQ (track.instance.setup (48000.0, 256), kResultOk);
        track.instance.start();
    }

    const auto end = Clock::now() + test::stressTime (std::chrono::milliseconds (2000));
    std::vector<std::thread> audioThreads;

    for (size_t i = 0; i < tracks.size(); ++i)
        audioThreads.emplace_back ([&, i] { render (*tracks[i], (unsigned)i + 1, end); });

    // The host's thread: each track's state moved to the next track, the saved or the fresh
    // values restored (bypass off, so that the tracks mostly play), then a hostile stream.
    const auto hostile = streams::hostileStreams();
    int rounds = 0;

    while (Clock::now() < end)
    {
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto& instance = tracks[i]->instance;
            const auto state = instance.getState();
            tracks[(i + 1) % tracks.size()]->instance.setState (state);

            instance.setState (streams::expectedState (rounds % 2 == 0, false));
            instance.setState (hostile[(size_t)rounds % hostile.size()].stream);
        }

        ++rounds;
    }

    for (auto& thread : audioThreads)
        thread.join();

    std::printf ("%zu tracks, %d blocks on the first, %d rounds of state changes\n",
                 tracks.size(),
                 tracks.front()->blocks.load(),
                 rounds);

    // Each track writes a state that it reads back as it was, and plays once it is fresh again.
    for (auto& track : tracks)
    {
        auto& instance = track->instance;
        EXPECT_GT (track->blocks.load(), 10);
        EXPECT_EQ (track->insaneBlocks.load(), 0);

        const auto written = instance.getState();
        instance.setState (written);
        EXPECT_TRUE (instance.getState() == written);

        instance.setState (streams::freshStream());
        sdk::AudioBlock block (256);
        block.events.noteOn (0, 60, 0.8f);
        EXPECT_EQ (block.process (*instance.processor, 256), kResultOk);
        EXPECT_GT (block.peak (256), 0.0f);

        instance.stop();
    }

    EXPECT_GT (rounds, 3);
}
