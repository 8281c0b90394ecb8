// What hosts do at once: the audio thread renders blocks with notes while a host thread moves
// parameters and saves and restores the state, and the message thread opens, paints and closes
// the editor and plays its keyboard. Run under ThreadSanitizer in CI.
#include "support/HeadlessWindow.h"
#include "support/StressTime.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// Drives one processor from three threads until a common deadline, with the test's own thread
// doing the editor work. Each worker loop checks results as it goes and hands the first problem to
// a shared, mutex-guarded Failures object. The iteration counts are plain ints, each written by a
// single thread and read only after the joins. The random generators have fixed seeds, so the
// values drawn repeat from run to run, while the interleaving and the number of iterations do not.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

// The first failure of any thread, reported after they have all stopped.
class Failures
{
public:
    // Later failures are dropped, so a fault that repeats for every sample still yields one
    // message.
    void add (const std::string& what)
    {
        const std::scoped_lock lock (mutex);

        if (first.empty())
            first = what;
    }

    std::string get()
    {
        const std::scoped_lock lock (mutex);
        return first;
    }

private:
    std::mutex mutex;
    std::string first;
};

void renderLoop (juce::AudioProcessor& processor, Clock::time_point end, Failures& failures, int& blocks)
{
    std::mt19937 random (1);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    while (Clock::now() < end)
    {
        const int numSamples = std::uniform_int_distribution<int> (1, 512) (random);
        // The last argument avoids reallocation: the buffer starts at 512 samples, so any smaller
        // size reuses its memory.
        buffer.setSize (2, numSamples, false, false, true);

        for (int event = 0; event < 4; ++event)
        {
            const int note = std::uniform_int_distribution<int> (36, 96) (random);
            const int channel = std::uniform_int_distribution<int> (1, 16) (random);
            const int time = std::uniform_int_distribution<int> (0, numSamples - 1) (random);

            // Velocity runs from 1 to 127, because a note-on with velocity 0 counts as a note-off.
            if (random() % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random() % 127)), time);
            else
                midi.addEvent (juce::MidiMessage::noteOff (channel, note), time);
        }

        if (random() % 8 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int)(random() % 16384)), 0);

        processor.processBlock (buffer, midi);
        ++blocks;

        // The range test is negated because comparisons with NaN are false: x < -1 || x > 1 would
        // let NaN through.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (const float x = buffer.getSample (ch, i); !(x >= -1.0f && x <= 1.0f))
                    failures.add ("sample " + std::to_string (x) + " is NaN or outside [-1, 1]");
    }
}

void setRandomValues (juce::AudioProcessor& processor, std::mt19937& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
}

// Every parameter in its own units, as the state stores it (a switch set to 0.3 is off).
std::vector<float> valuesOf (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

    return values;
}

void stateLoop (juce::AudioProcessor& processor, Clock::time_point end, Failures& failures, int& rounds)
{
    std::mt19937 random (2);

    while (Clock::now() < end)
    {
        setRandomValues (processor, random);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto expected = valuesOf (processor);

        // Moves the parameters away from the saved values, so a restore that did nothing would
        // show up as a mismatch.
        setRandomValues (processor, random);

        if (random() % 4 == 0)
            processor.reset();

        processor.setStateInformation (saved.getData(), (int)saved.getSize());
        const auto restored = valuesOf (processor);

        // The tolerance is absolute up to magnitude 1 and relative above it: 0.5 may be off by
        // 0.0001, 1000 by 0.1.
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::abs (restored[i] - expected[i]) > 1.0e-4f * std::max (1.0f, std::abs (expected[i])))
                failures.add (processor.getParameters()[(int)i]->getName (64).toStdString() + " was not restored");

        ++rounds;
    }
}

// The message thread's own work for a while: timers, async updates, repaints.
void dispatchMessagesFor (std::chrono::milliseconds time)
{
    const auto end = Clock::now() + time;

    // Passing true makes the call return when no message is pending, so an idle queue cannot hold
    // the loop past its end. The deadline is checked only between messages.
    while (Clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Searches direct children only; a keyboard nested deeper gives nullptr, which the test records as
// a failure.
juce::MidiKeyboardComponent* findKeyboard (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*> (child))
            return keyboard;

    return nullptr;
}
} // namespace

TEST (Concurrency, AudioStateAndEditorThreadsRunTogether)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (0, 2, 48000.0, 512);
    // Preparation finishes before either thread starts, and 512 is also the largest block
    // renderLoop asks for.
    processor->prepareToPlay (48000.0, 512);

    Failures failures;
    int blocks = 0;
    int rounds = 0;
    int editors = 0;
    const auto end = Clock::now() + tromvale::test::stressTime (std::chrono::milliseconds (3000));

    std::thread audio ([&] { renderLoop (*processor, end, failures, blocks); });
    std::thread host ([&] { stateLoop (*processor, end, failures, rounds); });

    std::mt19937 random (3);

    while (Clock::now() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto* keyboard = editor != nullptr ? findKeyboard (*editor) : nullptr;

        if (keyboard == nullptr)
        {
            // Leaves the loop instead of returning: both threads use locals of this test, and
            // destroying a joinable std::thread terminates the process.
            failures.add ("no editor with a keyboard");
            break;
        }

        {
            tromvale::test::HeadlessWindow window (*editor);
            editor->createComponentSnapshot (editor->getLocalBounds());
            const auto key = tromvale::test::keyPoint (*keyboard, std::uniform_int_distribution<int> (48, 84) (random));
            window.mouse (key, true);
            // Keeps the key down for about 5 ms, so that blocks can be rendered while it is held.
            dispatchMessagesFor (std::chrono::milliseconds (5));
            window.mouse (key, false);
        }

        dispatchMessagesFor (std::chrono::milliseconds (5));
        // The window, which was given a reference to the editor, has already gone with its scope.
        // Deleting the editor here lets the next pass create a new one.
        editor.reset();
        ++editors;
    }

    audio.join();
    host.join();
    std::printf ("%d blocks, %d state round trips, %d editors\n", blocks, rounds, editors);

    EXPECT_EQ (failures.get(), "");
    // Minimum counts keep the test from passing when a thread hardly ran.
    EXPECT_GT (blocks, 10);
    EXPECT_GT (rounds, 10);
    EXPECT_GT (editors, 3);
}
