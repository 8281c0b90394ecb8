// The pool steals voices exactly as the framework's Synthesiser does (its own search only
// avoids the framework's allocation): both pools get the same MIDI, and after every block each
// voice of one plays what the same voice of the other plays.
#include "TrumpetSynth.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// A voice that rings for a short tail after its note-off, so that released voices exist.
class TailVoice final : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    // A stolen voice can still be counting down; resetting to -1 keeps the old tail from ending
    // the new note early.
    void startNote (int, float, juce::SynthesiserSound*, int) override { tail = -1; }
    void stopNote (float, bool allowTailOff) override
    {
        // Without a tail the voice must give up its note at once, or the pool would go on treating
        // it as busy.
        if (allowTailOff)
            tail = 96;
        else
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int numSamples) override
    {
        // A negative tail means no countdown, and the short circuit then leaves it untouched. With
        // blocks of 32 samples, 96 goes to 64, 32, 0, so the voice frees itself in the third
        // render.
        if (tail >= 0 && (tail -= numSamples) <= 0)
        {
            tail = -1;
            clearCurrentNote();
        }
    }

private:
    int tail = -1;
};

// Taking the base class lets both pools get the same setup; each synth owns the voices added to
// it.
void setUp (juce::Synthesiser& synth, int numVoices)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new TailVoice());

    synth.addSound (new tromvale::TrumpetSound());
    synth.setNoteStealingEnabled (true);
    synth.setCurrentPlaybackSampleRate (48000.0);
}
} // namespace

TEST (VoiceStealing, ChoosesTheSameVoicesAsTheFrameworkPool)
{
    for (const int numVoices : {1, 2, 5, 12})
    {
        SCOPED_TRACE (testing::Message() << numVoices << " voices");

        juce::Synthesiser framework;
        tromvale::TrumpetSynth pool;
        setUp (framework, numVoices);
        setUp (pool, numVoices);

        // Seeding with the voice count makes each run repeatable.
        std::mt19937 random ((unsigned)numVoices);
        juce::AudioBuffer<float> buffer (2, 32);
        int steals = 0;

        for (int block = 0; block < 3000; ++block)
        {
            juce::MidiBuffer midi;
            const int channel = 1 + (int)(random() % 3);
            const int note = 60 + (int)(random() % 12);
            const auto kind = random() % 10;

            // Of ten kinds, 0 to 4 start a note, 5 to 7 end one, 8 moves the sustain pedal and 9
            // the sostenuto pedal, either fully down (127) or up (0).
            if (kind < 5)
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.8f), 0);
            else if (kind < 8)
                midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
            else if (kind < 9)
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, (random() % 2) * 127), 0);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 66, (random() % 2) * 127), 0);

            // Read before rendering, since the render applies the note-on and may end tails.
            bool allBusy = true;

            for (int v = 0; v < numVoices; ++v)
                allBusy = allBusy && framework.getVoice (v)->isVoiceActive();

            steals += allBusy && kind < 5 ? 1 : 0;

            framework.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
            pool.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());

            for (int v = 0; v < numVoices; ++v)
            {
                const auto* expected = framework.getVoice (v);
                const auto* actual = pool.getVoice (v);
                // An assertion, not an expectation: once the pools differ, later blocks would only
                // repeat the mismatch.
                ASSERT_EQ (actual->getCurrentlyPlayingNote(), expected->getCurrentlyPlayingNote())
                    << "voice " << v << ", block " << block;
                ASSERT_EQ (actual->isPlayingButReleased(), expected->isPlayingButReleased());
                ASSERT_EQ (actual->isKeyDown(), expected->isKeyDown());
            }
        }

        // Guards against a hollow pass in which the pools agree because voices were seldom all
        // busy.
        EXPECT_GT (steals, 100);
    }
}
