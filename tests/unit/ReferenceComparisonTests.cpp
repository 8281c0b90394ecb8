// The plug-in's processor against the independent reference renderer, sample by sample, under
// each oscillator kernel (skipped where this CPU lacks it).

#include "OscillatorBank.h"
#include "reference/ReferenceTrumpet.h"
#include "support/KernelParameters.h"
#include "support/ProcessorRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace
{
namespace bank = tromvale::oscillator_bank;
using tromvale::reference::Control;
using tromvale::reference::Event;
using tromvale::reference::RenderSettings;

// The output after the soft clip may differ from the reference by no more than this (by more in
// the cases that say so).
constexpr float tolerance = 1.0e-6f;

// One row of the comparison: the render settings, the starting controls, the events and the
// largest difference allowed per sample. Combined with a kernel it makes one test.
struct Case
{
    std::string name;
    double sampleRate;
    int blockSize;
    int numChannels;
    double seconds;
    tromvale::reference::Controls controls;
    std::vector<Event> events;
    float tolerance;
};

// Turns a time into a sample position. It rounds because a product such as 0.3 * 44100 can come
// out just under 13230, and cutting off the fraction would then place the event one sample early.
std::int64_t at (double seconds, double rate)
{
    return (std::int64_t)std::llround (seconds * rate);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Takes the events as a function of the rate, so that a case can give its times in seconds and
    // have them turned into samples at its own rate. Cases that leave out the last argument get
    // the file's tolerance.
    const auto add = [&all] (std::string name,
                             double rate,
                             int block,
                             int channels,
                             double seconds,
                             tromvale::reference::Controls controls,
                             auto makeEvents,
                             float caseTolerance = tolerance) {
        all.push_back ({std::move (name), rate, block, channels, seconds, controls, makeEvents (rate), caseTolerance});
    };
    // The variants are copies of the defaults with a few controls changed, so a case differs from
    // the default sound only in what is set here.
    const tromvale::reference::Controls defaults;
    auto ensembleOn = defaults;
    ensembleOn.ensemble = 1.0f;
    auto dark = defaults;
    dark.brightness = 0.0f;
    dark.levelDb = 0.0f;
    auto bright = defaults;
    bright.brightness = 1.0f;
    bright.attackMs = 5.0f;
    bright.releaseMs = 30.0f;

    add ("A4HeldAndReleased",
         44100.0,
         512,
         2,
         0.5,
         defaults,
         [] (double r) {
             // Note arguments are position in samples, channel, note and velocity. The note-off
             // falls at sample 13230, which is 430 samples into a 512-sample block, so the release
             // starts mid-block.
             return std::vector<Event>{Event::noteOn (0, 1, 69, 100), Event::noteOff (at (0.3, r), 1, 69)};
         });
    add ("SoftLowNoteDarkAtFullLevel",
         48000.0,
         256,
         2,
         0.4,
         dark,
         [] (double r) {
             // Starts at sample 7, so the first block holds a few silent samples before the note.
             return std::vector<Event>{Event::noteOn (7, 1, 40, 20), Event::noteOff (at (0.25, r), 1, 40)};
         });
    add ("HighLoudNoteBrightShortEnvelope",
         96000.0,
         1024,
         2,
         0.3,
         bright,
         [] (double r) {
             return std::vector<Event>{Event::noteOn (0, 3, 96, 127), Event::noteOff (at (0.1, r), 3, 96)};
         });
    add ("EnsembleOnFromTheStart",
         48000.0,
         480,
         2,
         0.4,
         ensembleOn,
         [] (double r) {
             return std::vector<Event>{Event::noteOn (0, 1, 62, 90), Event::noteOff (at (0.3, r), 1, 62)};
         });
    add ("EnsembleSwitchedMidNote",
         44100.0,
         64,
         2,
         0.5,
         defaults,
         [] (double r)
         {
             // With blocks of 64, the switch at sample 4410 falls 58 samples into its block and
             // the one at 11025 falls 17 in, so neither lies on a block boundary.
             return std::vector<Event>{Event::noteOn (0, 1, 67, 110),
                                       Event::setControl (at (0.1, r), Control::ensemble, 1.0f),
                                       Event::setControl (at (0.25, r), Control::ensemble, 0.0f),
                                       Event::noteOff (at (0.4, r), 1, 67)};
         });
    add ("BrightnessAndReleaseChangedWhileHeld",
         48000.0,
         100,
         2,
         0.6,
         defaults,
         [] (double r)
         {
             // The second brightness change follows the first by 480 samples. Release and attack
             // change at the same position, 9600, with the note already sounding, and the note-off
             // at 14400 comes after the new release time is set.
             return std::vector<Event>{Event::noteOn (0, 1, 72, 80),
                                       Event::setControl (at (0.05, r), Control::brightness, 0.1f),
                                       Event::setControl (at (0.06, r), Control::brightness, 0.9f),
                                       Event::setControl (at (0.2, r), Control::release, 400.0f),
                                       Event::setControl (at (0.2, r), Control::attack, 150.0f),
                                       Event::noteOff (at (0.3, r), 1, 72)};
         });
    add ("PitchWheelMidNoteAndWhileReleasing",
         44100.0,
         128,
         2,
         0.6,
         defaults,
         [] (double r)
         {
             // The wheel goes to its top (16383), its bottom (0) and finally its centre (8192).
             // The last two moves come after the note-off, so a releasing voice has to treat the
             // wheel as the reference does. The added 3 and 17 samples shift two of the moves off
             // round positions.
             return std::vector<Event>{Event::noteOn (0, 2, 64, 100),
                                       Event::pitchWheel (at (0.1, r) + 3, 2, 16383),
                                       Event::pitchWheel (at (0.15, r), 2, 0),
                                       Event::noteOff (at (0.2, r), 2, 64),
                                       Event::pitchWheel (at (0.25, r) + 17, 2, 12000),
                                       Event::pitchWheel (at (0.27, r), 2, 8192)};
         });
    add ("NoteStartedWithBentWheel",
         96000.0,
         333,
         2,
         0.3,
         defaults,
         [] (double r)
         {
             // The wheel moves ten samples before any note exists, so its position has to be kept
             // for the channel and applied when the note starts.
             return std::vector<Event>{
                 Event::pitchWheel (0, 1, 3000), Event::noteOn (10, 1, 58, 100), Event::noteOff (at (0.2, r), 1, 58)};
         });
    add ("ChordWithStealingAndRetrigger",
         48000.0,
         512,
         2,
         0.8,
         ensembleOn,
         [] (double r)
         {
             std::vector<Event> events;
             // Fourteen notes, 480 samples apart and spread over three channels, against the
             // twelve that make full polyphony, so the last two have to take over voices. The
             // final one is note 87 at velocity 112 on channel 2.
             for (int i = 0; i < 14; ++i)
                 events.push_back (Event::noteOn (at (0.01 * i, r), 1 + i % 3, 48 + 3 * i, 60 + 4 * i));
             events.push_back (Event::noteOn (at (0.2, r), 1, 48, 127)); // same note again
             // Each channel ends in its own way and time. In MIDI, all notes off lets notes
             // release while all sound off silences them at once, so channels 2 and 3 must part
             // differently while channel 1 plays on through the level change.
             events.push_back (Event::allNotesOff (at (0.4, r), 2));
             events.push_back (Event::allSoundOff (at (0.45, r), 3));
             events.push_back (Event::setControl (at (0.5, r), Control::level, -3.0f));
             events.push_back (Event::allNotesOff (at (0.6, r), 1));
             return events;
         });
    add ("SustainAndSostenuto",
         44100.0,
         256,
         2,
         0.8,
         defaults,
         [] (double r)
         {
             // Controller 66 is the sostenuto pedal and 64 the sustain pedal. Sostenuto goes down
             // while only note 60 is held, so it catches that note and not 64, which starts later.
             // Sustain then holds both past their note-offs. Lifting it at 0.4 s releases 64,
             // while 60 stays until sostenuto lifts at 0.6 s.
             return std::vector<Event>{Event::noteOn (0, 1, 60, 100),
                                       Event::controller (at (0.05, r), 1, 66, 127),
                                       Event::noteOn (at (0.1, r), 1, 64, 100),
                                       Event::controller (at (0.12, r), 1, 64, 127),
                                       Event::noteOff (at (0.2, r), 1, 60),
                                       Event::noteOff (at (0.25, r), 1, 64),
                                       Event::controller (at (0.4, r), 1, 64, 0),
                                       Event::controller (at (0.6, r), 1, 66, 0)};
         });
    add ("MonoOutput",
         48000.0,
         512,
         1,
         0.3,
         ensembleOn,
         [] (double r) {
             // Uses the ensemble on a single channel, so what it does to a stereo pair must also
             // come out right in mono.
             return std::vector<Event>{Event::noteOn (0, 1, 65, 100), Event::noteOff (at (0.2, r), 1, 65)};
         });
    add ("ThreeChannels",
         44100.0,
         300,
         3,
         0.2,
         ensembleOn,
         [] (double r) {
             // Three channels are more than the mono and stereo layouts that the processor tests
             // accept. Both renders must still return the same number of channels and agree in
             // each.
             return std::vector<Event>{Event::noteOn (5, 1, 70, 100), Event::noteOff (at (0.1, r), 1, 70)};
         });

    add ("LowestAndHighestNotesAt8kHz",
         8000.0,
         256,
         2,
         0.4,
         ensembleOn,
         [] (double r)
         {
             // In standard tuning note 127 is about 12.5 kHz, far above the 4 kHz that an 8 kHz
             // rate can carry, while note 0 is about 8.2 Hz and leaves room for hundreds of
             // harmonics. Note 64 lies between them. The wheel then bends all three upwards, and
             // only note 64 is released.
             return std::vector<Event>{Event::noteOn (0, 1, 0, 127),
                                       Event::noteOn (0, 1, 64, 127),
                                       Event::noteOn (3, 1, 127, 127),
                                       Event::pitchWheel (at (0.1, r), 1, 16383),
                                       Event::noteOff (at (0.3, r), 1, 64)};
         });
    add ("HighNotesAt384kHz",
         384000.0,
         4096,
         2,
         0.1,
         bright,
         [] (double r)
         {
             // Half the rate is 192 kHz here, so even note 127 at about 12.5 kHz has room for 15
             // harmonics.
             return std::vector<Event>{Event::noteOn (0, 1, 127, 127),
                                       Event::noteOn (0, 1, 100, 64),
                                       Event::pitchWheel (at (0.05, r), 1, 0),
                                       Event::noteOff (at (0.06, r), 1, 127)};
         });
    // Held past the scoop, where the envelope, brightness and ensemble amount hold still for
    // whole stretches between the changes.
    add ("ChordHeldPastTheScoop",
         48000.0,
         512,
         2,
         1.6,
         ensembleOn,
         [] (double r)
         {
             // Nothing happens between sample 4800 and sample 55200, which is about 98 blocks
             // without an event. The changes after that must take the voices out of the steady
             // state one control at a time.
             return std::vector<Event>{Event::noteOn (0, 1, 55, 100),
                                       Event::noteOn (0, 1, 64, 90),
                                       Event::noteOn (at (0.1, r), 1, 84, 110),
                                       Event::setControl (at (1.15, r), Control::brightness, 0.9f),
                                       Event::pitchWheel (at (1.3, r), 1, 11000),
                                       Event::setControl (at (1.4, r), Control::ensemble, 0.0f),
                                       Event::noteOff (at (1.5, r), 1, 64)};
         });
    // The level glides on through silent blocks, so a note that starts mid-glide hears it.
    add ("LevelChangedWhileSilent",
         48000.0,
         128,
         2,
         0.1,
         defaults,
         [] (double)
         {
             // These positions are plain sample numbers, so the rate is not used. The level
             // changes at 256, a block boundary, and the note starts at 600, which leaves 344
             // silent samples of glide. The second change arrives with the note sounding.
             return std::vector<Event>{Event::setControl (256, Control::level, 0.0f),
                                       Event::noteOn (600, 1, 70, 110),
                                       Event::setControl (1100, Control::level, -30.0f)};
         });
    // Events closer together than the pool's shortest stretch of 32 samples are handled early.
    add ("EventsCloserThanAStretch",
         48000.0,
         512,
         2,
         0.1,
         ensembleOn,
         [] (double)
         {
             // The gaps run down to a single sample: note 60 is released at 100 and struck again
             // at 101, barely into its release. Position 1024 is exactly the start of the third
             // block, and the note-off follows 6 samples later.
             return std::vector<Event>{Event::noteOn (0, 1, 60, 100),
                                       Event::noteOn (5, 1, 67, 100),
                                       Event::pitchWheel (20, 1, 4000),
                                       Event::noteOn (40, 2, 72, 100),
                                       Event::pitchWheel (45, 2, 12000),
                                       Event::noteOff (100, 1, 60),
                                       Event::noteOn (101, 1, 60, 50),
                                       Event::setControl (1024, Control::brightness, 0.3f),
                                       Event::noteOff (1030, 2, 72)};
         });

    // The same short phrase at every block size from one sample up.
    for (const int block : {1, 2, 31, 32, 33, 64, 100, 441, 1000, 4096})
        add ("PhraseInBlocksOf" + std::to_string (block),
             44100.0,
             block,
             2,
             0.25,
             ensembleOn,
             [] (double r)
             {
                 // The events fall at samples 0, 883, 2205, 3087, 4410, 5292 and 6615. In blocks
                 // of 4096 the first four share one block and the other three the next, while in
                 // blocks of one sample each event starts its own. Sizes 31, 32 and 33 lie around
                 // the pool's shortest stretch.
                 return std::vector<Event>{Event::noteOn (0, 1, 69, 100),
                                           Event::noteOn (at (0.02, r) + 1, 1, 76, 70),
                                           Event::pitchWheel (at (0.05, r), 1, 10000),
                                           Event::setControl (at (0.07, r), Control::brightness, 0.2f),
                                           Event::noteOff (at (0.1, r), 1, 69),
                                           Event::setControl (at (0.12, r), Control::ensemble, 0.0f),
                                           Event::noteOff (at (0.15, r), 1, 76)};
             });

    // Full polyphony with the ensemble on and voices ending mid-block, stereo and on a mono bus
    // in small blocks, and a level ramp that runs through silent blocks (which skip the soft
    // clip) into a note.
    const auto fullChord = [] (double r)
    {
        std::vector<Event> events;
        // Notes 40 to 95 start 0.01 s apart and end 0.013 s apart, so all twelve sound together
        // from 0.11 s to 0.25 s. Each note-off is added right after its note-on, so this list is
        // not in time order: the first note's end at 0.25 s stands before the second note's start
        // at 0.01 s.
        for (int v = 0; v < 12; ++v)
        {
            events.push_back (Event::noteOn (at (0.01 * v, r), 1 + v % 3, 40 + 5 * v, 30 + 8 * v));
            events.push_back (Event::noteOff (at (0.25 + 0.013 * v, r), 1 + v % 3, 40 + 5 * v));
        }
        events.push_back (Event::pitchWheel (at (0.1, r), 2, 12000));
        // The ensemble goes off at 0.15 s, with all twelve notes sounding, in both cases that use
        // this chord.
        events.push_back (Event::setControl (at (0.15, r), Control::ensemble, 0.0f));
        return events;
    };
    // Twice the usual tolerance. Just below full scale neighbouring floats are about 6e-8 apart,
    // so this allows some 33 steps where the usual value allows about 17.
    constexpr float looser = 2.0e-6f;
    add ("FullPolyphonyEnsembleOn", 48000.0, 512, 2, 0.6, ensembleOn, fullChord, looser);
    add ("FullPolyphonyMonoSmallBlocks", 44100.0, 64, 1, 0.5, ensembleOn, fullChord, looser);
    add (
        "LevelRampThroughSilentBlocks",
        48000.0,
        128,
        2,
        0.3,
        defaults,
        [] (double r)
        {
            // The level starts to move at sample 48, in the first block, and the note comes at
            // 576, which is halfway through the fifth. Four whole blocks of 128 therefore pass
            // without a note while the level is changing.
            return std::vector<Event>{Event::setControl (at (0.001, r), Control::level, 0.0f),
                                      Event::noteOn (at (0.012, r), 1, 67, 100),
                                      Event::noteOff (at (0.1, r), 1, 67)};
        },
        looser);
    return all;
}

// GoogleTest finds this through the namespace of Case, so it has to stay beside the struct.
// Without it a failing test would print the parameter as raw bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

using Param = std::tuple<Case, bank::Kernel>;

class ReferenceComparison : public testing::TestWithParam<Param>
{
protected:
    // The chosen kernel outlives the test, so it is put back here for whatever runs next in the
    // same process. TearDown also runs after a skip or a failed assertion, which a last line in
    // the test body would not.
    void TearDown() override { bank::useKernel (bank::fastestKernel()); }
};

TEST_P (ReferenceComparison, ProcessorMatchesTheReferenceSampleBySample)
{
    const auto& [c, kernel] = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);

    RenderSettings settings;
    settings.sampleRate = c.sampleRate;
    settings.blockSize = c.blockSize;
    settings.numChannels = c.numChannels;
    settings.numSamples = at (c.seconds, c.sampleRate);
    settings.controls = c.controls;
    auto events = c.events;
    tromvale::test::useHeldValues (settings, events);

    const auto expected = tromvale::reference::render (settings, events);

    bool heardSomething = false;
    for (const auto& channel : expected)
        for (float x : channel)
            heardSomething = heardSomething || std::abs (x) > 1.0e-3f;
    EXPECT_TRUE (heardSomething);

    bank::useKernel (kernel);
    const auto actual = tromvale::test::renderWithProcessor (settings, events);
    ASSERT_EQ (actual.size(), expected.size());

    float largest = 0.0f;
    int differing = 0;
    for (size_t ch = 0; ch < expected.size(); ++ch)
    {
        for (size_t i = 0; i < expected[ch].size(); ++i)
        {
            ASSERT_NEAR (actual[ch][i], expected[ch][i], c.tolerance) << "channel " << ch << ", sample " << i;
            largest = std::max (largest, std::abs (actual[ch][i] - expected[ch][i]));
            differing += actual[ch][i] != expected[ch][i] ? 1 : 0;
        }
    }

    std::ostringstream largestText;
    largestText << std::scientific << largest;
    RecordProperty ("largest_difference", largestText.str());
    RecordProperty ("differing_samples", differing);

    // The plain kernel computes the reference's formulas in the reference's order; a vector
    // kernel's phases and roll-off ratios are rounded otherwise, which moves a few samples by
    // an ulp or so of the soft clip's output.
    if (kernel == bank::Kernel::plain)
    {
        EXPECT_EQ (differing, 0);
    }
    else
    {
        EXPECT_LE (largest, 1.5e-8f);
    }
}

// Runs each of the 30 cases under each of the four kernels, 120 tests in all. The order inside
// Combine has to match Param, with the case first and the kernel second.
INSTANTIATE_TEST_SUITE_P (Cases,
                          ReferenceComparison,
                          testing::Combine (testing::ValuesIn (cases()),
                                            testing::Values (bank::Kernel::plain,
                                                             bank::Kernel::baseline,
                                                             bank::Kernel::avx2,
                                                             bank::Kernel::avx512)),
                          tromvale::test::caseAndKernel<Case>);
} // namespace
