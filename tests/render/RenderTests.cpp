// The renderer end to end: its command line, what bad input does, and what the built module
// sounds like through it (pitch, level, stereo image, silence), hosted as a DAW hosts it.
#include "BlockPlan.h"
#include "DemoPhrase.h"
#include "HostedPlugin.h"
#include "Options.h"
#include "Phrase.h"
#include "PianoPieces.h"
#include "Picture.h"
#include "Renderer.h"
#include "StateFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

namespace tromvale::render
{
namespace
{
// What one call of the command line left behind: its exit code and the text it wrote to each
// stream.
struct Run
{
    int exitCode = 0;
    std::string out, err;
};

// Calls the command line inside the test process, with string streams in place of the standard
// ones. Tests can then check the messages, and a change to the environment made by a test is seen
// by the run.
Run run (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Run result;
    result.exitCode = runCommandLine (args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A WAV file read back into memory. The defaults, rate 0 and an empty buffer, are what a test gets
// when the file has no readable header.
struct Wav
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bits = 0;
    bool isFloat = false;
};

Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    // release() passes the stream on to the format, and the true argument has it deleted if no
    // reader can be made. Otherwise the reader owns the stream and closes the file when this
    // function returns.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return wav;

    wav.sampleRate = reader->sampleRate;
    wav.bits = reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    wav.audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    // Reading into a float buffer scales integer samples to the same -1 to 1 range as float files,
    // so the two formats can be compared directly.
    reader->read (&wav.audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return wav;
}

// A MIDI event at a time in seconds; the file is written at 120 bpm, 480 ticks a beat.
struct Event
{
    // Counted from the start of the file; writeMidi rounds it to a whole tick.
    double seconds;
    juce::MidiMessage message;
};

juce::MidiFile singleTrack (const std::vector<Event>& events)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000));

    for (const auto& event : events)
    {
        auto message = event.message;
        message.setTimeStamp (std::round (event.seconds * 960.0));
        track.addEvent (message);
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    return midi;
}

void writeMidi (const juce::File& file, const juce::MidiFile& midi)
{
    juce::MemoryOutputStream data;
    ASSERT_TRUE (midi.writeTo (data));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getDataSize()));
}

void writeMidi (const juce::File& file, const std::vector<Event>& events)
{
    writeMidi (file, singleTrack (events));
}

// One note at velocity 100, from key down to key up in seconds. The result is a plain list that
// tests extend with further events.
std::vector<Event> heldNote (int key, double from, double to, int channel = 1)
{
    return {{from, juce::MidiMessage::noteOn (channel, key, (juce::uint8)100)},
            {to, juce::MidiMessage::noteOff (channel, key)}};
}

// Root mean square over the samples from `from` up to but not including `to`. The range must lie
// inside the audio, as nothing here clips it to the buffer.
double rms (const juce::AudioBuffer<float>& audio, int channel, double from, double to, double rate)
{
    const int begin = (int)(from * rate), end = (int)(to * rate);
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += (double)audio.getSample (channel, i) * (double)audio.getSample (channel, i);
    // The lower bound of 1 keeps an empty range from dividing by zero; it gives 0.
    return std::sqrt (sum / std::max (1, end - begin));
}

// The Hann-windowed DFT magnitude of channel 0 at a frequency.
double magnitudeAt (const juce::AudioBuffer<float>& audio, int begin, int count, double rate, double hz)
{
    const float* x = audio.getReadPointer (0) + begin;
    // The frequency as an angle per sample, which lets the sum be taken at any frequency and not
    // just at multiples of rate / count.
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    double re = 0.0, im = 0.0;

    for (int n = 0; n < count; ++n)
    {
        // The window fades the span in from zero and back out, so that cutting a tone in mid-cycle
        // smears little energy over its neighbours. The sum is not normalised: results are
        // comparable only for the same span.
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / count);
        re += window * (double)x[n] * std::cos (w * n);
        im -= window * (double)x[n] * std::sin (w * n);
    }

    return std::hypot (re, im);
}

// The frequency in [low, high] with the strongest magnitude: a coarse scan, then a fine one.
double
strongestFrequency (const juce::AudioBuffer<float>& audio, double from, double to, double rate, double low, double high)
{
    const int begin = (int)(from * rate), count = (int)((to - from) * rate);
    double best = low;

    // For a steady 440 Hz tone and a low end of 413.6, the coarse pass tries 439.6 and 440.1 and
    // keeps 440.1. The fine pass then goes from 439.6 up in steps of 0.02 and lands on 440.0.
    for (const double step : {0.5, 0.02})
    {
        // The second pass is centred on the first one's winner, so both bounds must be taken
        // before the inner loop changes `best`. Comparing step with 0.5 is exact, as the value
        // comes unchanged from the list above.
        const double start = step == 0.5 ? low : best - 0.5, end = step == 0.5 ? high : best + 0.5;
        // Starts afresh in each pass, below any possible magnitude, so the first candidate is
        // taken even in silence. With the strict comparison below, the lowest frequency wins a
        // tie.
        double bestMagnitude = -1.0;

        for (double hz = start; hz <= end; hz += step)
        {
            const double magnitude = magnitudeAt (audio, begin, count, rate, hz);

            if (magnitude > bestMagnitude)
            {
                bestMagnitude = magnitude;
                best = hz;
            }
        }
    }

    return best;
}

// Compares bit-equal sample values with no tolerance, over a half-open range. It needs two
// channels. Silence counts as identical, so callers also check that there is sound.
bool channelsIdentical (const juce::AudioBuffer<float>& audio, double from, double to, double rate)
{
    for (int i = (int)(from * rate); i < (int)(to * rate); ++i)
        if (audio.getSample (0, i) != audio.getSample (1, i))
            return false;
    return true;
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ctest runs every test in a process of its own, many at once: a unique name per test.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tromvale-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE (dir.createDirectory());
    }

    // Removes the directory with whatever the test and the renderer left in it.
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Renders the events and reads the result back.
    Wav render (const std::vector<Event>& events, juce::StringArray extra = {})
    {
        return render (singleTrack (events), std::move (extra));
    }

    Wav render (const juce::MidiFile& midi, juce::StringArray extra = {})
    {
        writeMidi (file ("in.mid"), midi);
        extra.addArray ({"--midi", file ("in.mid").getFullPathName(), "-o", file ("out.wav").getFullPathName()});
        const auto result = run (extra);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readWav (file ("out.wav"));
    }

    juce::File dir;
};

// Mixes the two ways of giving a value, "--midi=in.mid" and "--rate 44100", and repeats --set,
// whose values must add up rather than replace one another.
TEST (RenderOptions, ReadsEveryOption)
{
    juce::String error;
    const auto options =
        parseOptions ({"--plugin", "x.vst3", "--midi=in.mid", "-o",         "a.wav",      "--png",       "a.png",
                       "--rate",   "44100",  "--block",       "64",         "--channels", "1",           "--set",
                       "level=-6", "--set",  "ensemble=1",    "--state-in", "s1",         "--state-out", "s2",
                       "--tail",   "0.5",    "--format",      "pcm24"},
                      error);
    ASSERT_TRUE (options) << error;
    // Relative paths are resolved against the working directory, so the expected files are built
    // from it as well.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ (options->plugin, cwd.getChildFile ("x.vst3"));
    EXPECT_EQ (options->midi, cwd.getChildFile ("in.mid"));
    EXPECT_EQ (options->output, cwd.getChildFile ("a.wav"));
    EXPECT_EQ (options->picture, cwd.getChildFile ("a.png"));
    EXPECT_EQ (options->stateIn, cwd.getChildFile ("s1"));
    EXPECT_EQ (options->stateOut, cwd.getChildFile ("s2"));
    EXPECT_EQ (options->sampleRate, 44100.0);
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->channels, 1);
    // value_or turns a missing tail into -1, which fails the comparison instead of reading an
    // empty optional.
    EXPECT_EQ (options->tailSeconds.value_or (-1.0), 0.5);
    EXPECT_EQ (options->format, SampleFormat::pcm24);
    ASSERT_EQ (options->settings.size(), 2u);
    // Settings keep their order and stay text at this stage; parsing the options does not need to
    // know the parameters or their ranges.
    EXPECT_EQ (options->settings[0].first, "level");
    EXPECT_EQ (options->settings[0].second, "-6");
    EXPECT_EQ (options->settings[1].first, "ensemble");

    // No arguments at all is valid. The tail must stay unset rather than 0, because an absent
    // --tail means that the module's own tail is used.
    const auto defaults = parseOptions ({}, error);
    ASSERT_TRUE (defaults);
    EXPECT_FALSE (defaults->tailSeconds.has_value());
    EXPECT_EQ (defaults->midi, juce::File());
    EXPECT_EQ (defaults->format, SampleFormat::float32);
    EXPECT_TRUE (defaults->plugin.getFileName() == "Tromvale.vst3");
}

// Each row has a single fault. The numbers sit just outside the limits (7999, 384001, 8193), or
// are text that a lenient parser would partly accept ("48k", "1.5"). "nan" matters because it
// compares false with both limits, so a check for "too low or too high" would let it through.
TEST (RenderOptions, RefusesBadValues)
{
    const std::vector<juce::StringArray> cases{
        {"--rate", "7999"},
        {"--rate", "384001"},
        {"--rate", "48k"},
        {"--rate", "nan"},
        {"--block", "0"},
        {"--block", "8193"},
        {"--block", "-1"},
        {"--block", "1.5"},
        {"--channels", "3"},
        {"--format", "pcm16"},
        {"--tail", "-1"},
        {"--set", "level"},
        {"--set", "=3"},
        {"--set", "level="},
        {"--bogus"},
        {"stray"},
        {"--midi"},
        {"-o", ""},
    };

    for (const auto& args : cases)
    {
        juce::String error;
        EXPECT_FALSE (parseOptions (args, error)) << args.joinIntoString (" ");
        // The error must fit on one line, since the command line promises a single line of output
        // for a refusal.
        EXPECT_TRUE (error.isNotEmpty() && !error.containsChar ('\n')) << args.joinIntoString (" ");
    }

    juce::String error;
    // The limits themselves are allowed, for the rate and the block size alike.
    EXPECT_TRUE (parseOptions ({"--rate", "8000", "--block", "8192"}, error));
    EXPECT_TRUE (parseOptions ({"--rate", "384000", "--block", "1"}, error));
}

// Covers the text form of a parameter change, which travels inside MIDI files as a meta event, and
// the conversion of ticks to seconds over a change of tempo.
TEST (RenderPhrase, ChangeTextsAndTempoMap)
{
    juce::String id, value;
    EXPECT_TRUE (parseChangeText ("set ensemble=1", id, value));
    EXPECT_EQ (id, "ensemble");
    EXPECT_EQ (value, "1");
    // What changeText writes, parseChangeText must read back; the demo file and its reader depend
    // on such a round trip.
    EXPECT_TRUE (parseChangeText (changeText ("level", "-6"), id, value));
    EXPECT_EQ (value, "-6");
    // Both the "set " prefix and the "=" are required, so ordinary text and markers in a MIDI file
    // are not taken for parameter changes.
    EXPECT_FALSE (parseChangeText ("ensemble=1", id, value));
    EXPECT_FALSE (parseChangeText ("set ensemble", id, value));

    // Two tracks; the tempo halves after the first beat, so the second beat lasts a second.
    juce::MidiMessageSequence tempo, notes;
    // Tick 480 falls at 0.5 s. From there 480 ticks last a full second, so tick 720 is at 0.5 +
    // 0.5 = 1.0 s and tick 960 at 1.5 s. The tempo lies in another track than the notes and must
    // still apply to them.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 480);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)90), 480);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 720);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
    notes.addEvent (juce::MidiMessage::textMetaEvent (6, "set ensemble=1"), 960);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (tempo);
    file.addTrack (notes);

    const auto phrase = phraseFromMidiFile (file);
    // The note on, the pedal and the note off. The tempo events are used up by the conversion, and
    // the "set" marker goes to the list of changes instead.
    ASSERT_EQ (phrase.events.getNumEvents(), 3);
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (0), 0.5);
    EXPECT_TRUE (phrase.events.getEventPointer (1)->message.isSustainPedalOn());
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (1), 1.0);
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (2), 1.5);
    ASSERT_EQ (phrase.changes.size(), 1u);
    EXPECT_DOUBLE_EQ (phrase.changes[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ (phrase.endSeconds(), 1.5);
}

// Where the plan ends blocks: each row's events (at samples), then the blocks a render of 64
// samples in blocks of 64 is played in, as (length, events).
TEST (RenderBlockPlan, EndsBlocksWhereTheOrderOrTheRoomAsks)
{
    using juce::MidiMessage;
    const auto note = MidiMessage::noteOn (1, 60, (juce::uint8)90);
    const auto pedal = [] (int value, int channel = 1) { return MidiMessage::controllerEvent (channel, 64, value); };
    const std::vector<juce::uint8> longSysEx (5000, 1);

    struct Case
    {
        const char* name;
        std::vector<std::pair<int, MidiMessage>> events;
        std::vector<std::pair<int, int>> blocks;
    };

    const Case cases[] = {
        {"controllers before a note, on one sample",
         {{10, pedal (127)}, {10, MidiMessage::pitchWheel (1, 0)}, {10, note}},
         {{64, 3}}},
        {"a note before a controller, inside the block", {{10, note}, {10, pedal (127)}}, {{10, 0}, {0, 1}, {54, 1}}},
        {"one controller twice on a sample", {{0, pedal (0)}, {0, pedal (127)}}, {{0, 1}, {64, 1}}},
        {"the same controller on two channels", {{0, pedal (0)}, {0, pedal (127, 2)}}, {{64, 2}}},
        {"controllers against the order they first came in",
         {{2, pedal (127)}, {5, MidiMessage::pitchWheel (1, 0)}, {5, pedal (0)}},
         {{5, 1}, {59, 2}}},
        {"more MIDI than one block has room for", std::vector (200, std::pair{0, note}), {{0, 170}, {64, 30}}},
        {"a long SysEx alone",
         {{3, MidiMessage::createSysExMessage (longSysEx.data(), (int)longSysEx.size())}, {3, note}},
         {{3, 0}, {0, 1}, {61, 1}}},
    };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence events;
        std::vector<juce::int64> samples;
        for (const auto& [sample, message] : c.events)
        {
            events.addEvent (message, sample);
            samples.push_back (sample);
        }

        BlockPlan plan (events, samples);
        std::vector<std::pair<int, int>> blocks;
        for (juce::int64 position = 0, next = 0; position < 64;)
        {
            const auto block = plan.next ((int)next, position, 64 - position);
            blocks.emplace_back (block.length, block.events);
            position += block.length;
            next += block.events;
        }

        EXPECT_EQ (blocks, c.blocks) << c.name;
    }
}

// The cosine makes exactly 5 cycles in 64 samples, so nothing leaks into other bins. A real input
// splits between bin 5 and its mirror, 64 - 5 = 59, each with 64 / 2 = 32, as the transform is not
// scaled.
TEST (RenderPicture, FftFindsASine)
{
    std::vector<std::complex<double>> data (64);
    for (size_t n = 0; n < data.size(); ++n)
        data[n] = std::cos (2.0 * juce::MathConstants<double>::pi * 5.0 * (double)n / 64.0);

    // Works in place: the samples are replaced by the spectrum, which the loop below reads.
    fft (data);

    for (size_t k = 0; k < data.size(); ++k)
        EXPECT_NEAR (std::abs (data[k]), k == 5 || k == 59 ? 32.0 : 0.0, 1.0e-9) << k;
}

TEST_F (RenderTest, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    writeMidi (file ("good.mid"), heldNote (69, 0.0, 0.2));
    juce::MemoryOutputStream demo;
    makeDemoFanfare().writeTo (demo);
    ASSERT_TRUE (file ("truncated.mid").replaceWithData (demo.getData(), demo.getDataSize() - 20));
    ASSERT_TRUE (file ("garbage.mid").replaceWithText ("this is not MIDI"));
    ASSERT_TRUE (file ("fake.vst3").replaceWithText ("not a module"));
    ASSERT_TRUE (file ("empty.vst3").createDirectory());
    ASSERT_TRUE (file ("empty.state").create());
    ASSERT_TRUE (file ("text.state").replaceWithText ("<VST3PluginState/>"));
    ASSERT_TRUE (file ("huge.state").create());
    std::filesystem::resize_file (file ("huge.state").getFullPathName().toStdString(), maxStateFileBytes + 1);
    writeMidi (file ("badset.mid"), {{0.0, juce::MidiMessage::textMetaEvent (6, "set loudness=3")}});
    writeMidi (file ("badvalue.mid"), {{0.0, juce::MidiMessage::textMetaEvent (1, "set level=12")}});

    const auto path = [this] (const char* name) { return file (name).getFullPathName(); };
    const juce::String good = path ("good.mid");

    struct Case
    {
        juce::StringArray args;
        const char* says;
    };

    std::vector<Case> cases{
        {{"--midi", path ("missing.mid")}, "no such MIDI file"},
        {{"--midi", dir.getFullPathName()}, "no such MIDI file"},
        {{"--midi", path ("truncated.mid")}, "not a readable Standard MIDI File"},
        {{"--midi", path ("garbage.mid")}, "not a readable Standard MIDI File"},
        {{"--midi", good, "--plugin", path ("missing.vst3")}, "no such file"},
        {{"--midi", good, "--plugin", path ("fake.vst3")}, "not a VST3 module"},
        {{"--midi", good, "--plugin", path ("empty.vst3")}, "not a VST3 module"},
        {{"--midi", good, "--plugin", TROMVALE_EFFECT_ONLY_VST3}, "the module offers no instrument"},
        {{"--midi", good, "--set", "loudness=3"}, "unknown parameter: loudness"},
        {{"--midi", good, "--set", "level=3"}, "value out of range for level"},
        {{"--midi", good, "--set", "level=-37"}, "value out of range for level"},
        {{"--midi", good, "--set", "level=-6dB"}, "value out of range for level"},
        {{"--midi", good, "--set", "attack=2"}, "value out of range for attack"},
        {{"--midi", good, "--set", "ensemble=2"}, "value out of range for ensemble"},
        {{"--midi", path ("badset.mid")}, "in the MIDI file: unknown parameter: loudness"},
        {{"--midi", path ("badvalue.mid")}, "in the MIDI file: value out of range for level"},
        {{"--midi", good, "--state-in", path ("missing.state")}, "no such state file"},
        {{"--midi", good, "--state-in", path ("empty.state")}, "cannot read the state file"},
        {{"--midi", good, "--state-in", path ("text.state")}, "not a VST3 state as --state-out writes it"},
        {{"--midi", good, "--state-in", path ("huge.state")}, "the state file is larger than 1 GiB"},
        {{"--midi", good, "--rate", "4000"}, "sample rate must be 8000 to 384000 Hz"},
        {{"--midi", good, "--block", "10000"}, "block size must be 1 to 8192"},
        {{"--midi", good, "--png", path ("no/such/dir/out.png")}, "cannot write"},
        {{"--midi", good, "--state-out", dir.getFullPathName()}, "cannot write"},
    };

#if JUCE_PLUGINHOST_LV2
    ASSERT_TRUE (file ("empty.lv2/manifest.ttl").create());
    ASSERT_TRUE (file ("empty.lv2/manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"));
    cases.push_back ({{"--midi", good, "--plugin", path ("empty.lv2")}, "not an LV2 bundle with a plug-in"});
    ASSERT_TRUE (file ("deep.ttl").replaceWithText ("<urn:a> <urn:b> " + juce::String::repeatedString ("(", 100)));
    cases.push_back (
        {{"--midi", good, "--plugin", host::builtLv2Bundle().getFullPathName(), "--state-in", path ("deep.ttl")},
         "the LV2 state cannot be read safely: it nests more than 64 levels deep"});
#endif

    for (const auto& c : cases)
    {
        // A file already at the output stays as it was.
        ASSERT_TRUE (file ("out.wav").replaceWithText ("previous"));
        auto args = c.args;
        args.addArray ({"-o", path ("out.wav")});
        const auto before = dir.findChildFiles (juce::File::findFilesAndDirectories, true).size();

        const auto result = run (args);

        const auto what = args.joinIntoString (" ");
        EXPECT_NE (result.exitCode, 0) << what;
        EXPECT_EQ (result.err.rfind ("tromvale-render: ", 0), 0u) << what << ": " << result.err;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << what << ": " << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << what << ": " << result.err;
        EXPECT_EQ (file ("out.wav").loadFileAsString(), "previous") << what;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before) << what;
    }
}

// Help that was asked for is a success, so it must not appear on the error stream.
TEST_F (RenderTest, HelpGoesToStandardOutput)
{
    const auto result = run ({"--help"});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_NE (result.out.find ("--state-out FILE"), std::string::npos);
    EXPECT_TRUE (result.err.empty());
}

TEST_F (RenderTest, HeldNoteSoundsAtItsPitch)
{
    // `wheel` runs from 0 to 16383 with 8192 as its centre. Position 0 is two semitones down, a
    // factor of 2^(-2/12), giving about 392 Hz from 440. Position 16383 is one step short of two
    // semitones up: 8191/8192 * 2/12 = 8191/49152 of an octave, about 246.94 Hz from 220.
    struct Case
    {
        int key;
        int wheel;
        const char* rate;
        double expectedHz;
    };

    // The wheel spans two semitones each way; the voice starts at the wheel's position.
    const Case cases[] = {
        {69, 8192, "48000", 440.0},
        {69, 8192, "44100", 440.0},
        {69, 0, "48000", 440.0 * std::pow (2.0, -1.0 / 6.0)},
        {57, 16383, "96000", 220.0 * std::pow (2.0, 8191.0 / 49152.0)},
        {81, 8192, "22050", 880.0},
    };

    for (const auto& c : cases)
    {
        auto events = heldNote (c.key, 0.1, 1.6);
        // The wheel is set at 0 s, before the note on at 0.1 s, so the voice has its bend from the
        // start and no glide is measured.
        events.insert (events.begin(), {0.0, juce::MidiMessage::pitchWheel (1, c.wheel)});
        const auto wav = render (events, {"--rate", c.rate});
        // The later conversion from seconds to samples uses this rate, so going on with a wrong
        // one would only give a misleading pitch.
        ASSERT_EQ (wav.sampleRate, juce::String (c.rate).getDoubleValue());

        // Past the scoop and the vibrato's fade-in, over whole vibrato cycles.
        const double found = strongestFrequency (
            wav.audio, 0.5, 0.5 + 5.0 / 5.2, wav.sampleRate, c.expectedHz * 0.94, c.expectedHz * 1.06);
        // The span ends at about 1.46 s, before the key goes up at 1.6 s. The search reaches about
        // a semitone each way, so a wheel that was ignored, two semitones off, cannot pass.
        EXPECT_NEAR (found, c.expectedHz, 0.3) << "key " << c.key << " wheel " << c.wheel << " at " << c.rate;
    }
}

TEST_F (RenderTest, PitchWheelDuringANoteBendsIt)
{
    auto events = heldNote (69, 0.1, 2.6);
    // At 1.4 s, while the key is held from 0.1 to 2.6 s.
    events.push_back ({1.4, juce::MidiMessage::pitchWheel (1, 0)});
    const auto wav = render (events);
    const double expected = 440.0 * std::pow (2.0, -1.0 / 6.0);

    // The two spans, up to about 1.36 s and from 1.5 s, leave out the moment of the bend. Both
    // search ranges include 440 as well as 392 Hz, so the strongest frequency really shows whether
    // the note was bent.
    EXPECT_NEAR (strongestFrequency (wav.audio, 0.4, 0.4 + 5.0 / 5.2, 48000.0, 380.0, 470.0), 440.0, 0.3);
    EXPECT_NEAR (strongestFrequency (wav.audio, 1.5, 1.5 + 5.0 / 5.2, 48000.0, 370.0, 460.0), expected, 0.3);
}

TEST_F (RenderTest, LevelParameterSetsTheOutputLevel)
{
    const auto events = heldNote (69, 0.1, 1.5);
    const auto quiet = render (events, {"--set", "level=-24"});
    const auto loud = render (events, {"--set", "level=-12"});

    // At these levels the soft clip is close to linear: 12 dB apart within a few hundredths.
    const double ratioDb =
        20.0 * std::log10 (rms (loud.audio, 0, 0.6, 1.4, 48000.0) / rms (quiet.audio, 0, 0.6, 1.4, 48000.0));
    // 12 dB is a ratio of about 3.98 in amplitude. The span from 0.6 to 1.4 s lies in the held
    // part of the note, away from attack and release.
    EXPECT_NEAR (ratioDb, 12.0, 0.3);

    // Full level: loud but never beyond full scale.
    const auto full = render (events, {"--set", "level=0"});
    // The minimum is needed too: the wave need not be symmetric, so its negative peak may be the
    // larger one.
    const auto range = full.audio.findMinMax (0, 0, full.audio.getNumSamples());
    EXPECT_GT (range.getEnd(), 0.3f);
    EXPECT_LE (std::max (range.getEnd(), -range.getStart()), 1.0f);
}

TEST_F (RenderTest, StereoImageFollowsTheEnsemble)
{
    // Ensemble off: only the centre player sounds, equally in both channels. A marker turns
    // the ensemble on at 1 s; its side players are panned apart.
    auto events = heldNote (69, 0.1, 2.0);
    events.push_back ({1.0, juce::MidiMessage::textMetaEvent (6, "set ensemble=1")});
    const auto wav = render (events);
    ASSERT_EQ (wav.audio.getNumChannels(), 2);

    // Exact up to the last sample before 1 s. A change applied early, at the start of a block that
    // begins before its time, would fail here.
    EXPECT_TRUE (channelsIdentical (wav.audio, 0.0, 1.0, 48000.0));
    EXPECT_FALSE (channelsIdentical (wav.audio, 1.1, 1.2, 48000.0));
    // Two silent channels would also be identical, so the note must be heard.
    EXPECT_GT (rms (wav.audio, 0, 0.2, 0.9, 48000.0), 0.01);

    // The switch is given as "on" here and as "1" in the marker; both spellings must work.
    const auto ensembleFromStart = render (heldNote (69, 0.1, 2.0), {"--set", "ensemble=on"});
    EXPECT_FALSE (channelsIdentical (ensembleFromStart.audio, 0.1, 0.2, 48000.0));

    const auto mono = render (heldNote (69, 0.1, 2.0), {"--channels", "1"});
    EXPECT_EQ (mono.audio.getNumChannels(), 1);
    EXPECT_GT (rms (mono.audio, 0, 0.2, 0.9, 48000.0), 0.01);
}

TEST_F (RenderTest, SilenceBeforeTheFirstNoteAndAfterTheRelease)
{
    const auto wav = render (heldNote (69, 0.5, 1.0), {"--tail", "0.5"});

    // The file ends the tail after the last event, to the sample.
    EXPECT_EQ (wav.audio.getNumSamples(), 72000);

    const int onset = 24000;
    EXPECT_EQ (wav.audio.getMagnitude (0, 0, onset), 0.0f);
    // Sound within 50 ms of the note on. Together with the line above, this ties the onset to the
    // right place.
    EXPECT_GT (wav.audio.getMagnitude (0, onset, 2400), 0.0f);

    // The 150 ms release is over well before 1.3 s and the voice is free: exact silence.
    EXPECT_GT (wav.audio.getMagnitude (0, 48000, 4800), 0.001f);
    // 62400 is 1.3 s, 300 ms after the key went up. The comparison with exactly 0 fails if a voice
    // merely fades towards zero without ending.
    EXPECT_EQ (wav.audio.getMagnitude (0, 62400, 72000 - 62400), 0.0f);
    EXPECT_EQ (wav.audio.getMagnitude (1, 62400, 72000 - 62400), 0.0f);

    // Without --tail the module's own tail (0.8 s) follows the last event.
    const auto defaultTail = render (heldNote (69, 0.5, 1.0));
    // Rounded rather than cut off, since 1.8 has no exact binary form and the product could fall
    // just below 86400.
    EXPECT_EQ (defaultTail.audio.getNumSamples(), (int)std::lround (1.8 * 48000.0));
}

TEST_F (RenderTest, SustainPedalReachesTheModule)
{
    // The key goes up at 0.3 s but the pedal holds the note until 0.8 s; the release (150 ms)
    // then ends in exact silence. Without the pedal the note is silent from 0.5 s.
    auto pedalled = heldNote (69, 0.1, 0.3);
    pedalled.push_back ({0.05, juce::MidiMessage::controllerEvent (1, 64, 127)});
    pedalled.push_back ({0.8, juce::MidiMessage::controllerEvent (1, 64, 0)});
    const auto held = render (pedalled, {"--tail", "0.5"});
    const auto unheld = render (heldNote (69, 0.1, 0.3), {"--tail", "1.0"});

    // Without the pedal the note would have ended by about 0.45 s, so sound from 0.6 to 0.75 s can
    // come only from the pedal.
    EXPECT_GT (rms (held.audio, 0, 0.6, 0.75, 48000.0), 0.01);
    // From 1.0 s, 200 ms after the pedal is let go at 0.8 s.
    EXPECT_EQ (held.audio.getMagnitude (0, 48000, held.audio.getNumSamples() - 48000), 0.0f);
    EXPECT_EQ (unheld.audio.getMagnitude (0, 24000, 24000), 0.0f);
}

TEST_F (RenderTest, FormatsAgree)
{
    const auto events = heldNote (69, 0.1, 0.6);
    const auto asFloat = render (events);
    const auto asInteger = render (events, {"--format", "pcm24"});

    EXPECT_TRUE (asFloat.isFloat);
    EXPECT_EQ (asFloat.bits, 32u);
    EXPECT_FALSE (asInteger.isFloat);
    EXPECT_EQ (asInteger.bits, 24u);
    ASSERT_EQ (asFloat.audio.getNumSamples(), asInteger.audio.getNumSamples());

    // One step of a 24-bit sample is 1 / 2^23 of full scale, so the integer file may differ from
    // the float one by rounding but not by gain or by a shifted sample.
    for (int i = 0; i < asFloat.audio.getNumSamples(); ++i)
        ASSERT_NEAR (asFloat.audio.getSample (0, i), asInteger.audio.getSample (0, i), 1.0 / (1 << 23)) << i;
}

TEST_F (RenderTest, SavedStateRestoresTheSound)
{
    std::vector<juce::File> plugins{host::builtPluginBundle()};
#if JUCE_PLUGINHOST_LV2
    plugins.push_back (host::builtLv2Bundle());
#endif

    for (const auto& plugin : plugins)
    {
        const auto events = heldNote (64, 0.1, 0.8);
        const auto state = file ("saved.state").getFullPathName();
        const juce::StringArray through{"--plugin", plugin.getFullPathName(), "--tail", "0.5"};
        auto setUp = through;
        setUp.addArray ({"--set", "level=-20", "--set", "ensemble=1", "--set", "brightness=0.2", "--state-out", state});
        const auto set = render (events, setUp);
        ASSERT_TRUE (file ("saved.state").existsAsFile());

        auto restoring = through;
        restoring.addArray ({"--state-in", state});
        const auto restored = render (events, restoring);
        const auto plain = render (events, through);

        ASSERT_EQ (set.audio.getNumSamples(), restored.audio.getNumSamples()) << plugin.getFileName();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < set.audio.getNumSamples(); ++i)
                ASSERT_EQ (set.audio.getSample (ch, i), restored.audio.getSample (ch, i))
                    << plugin.getFileName() << ": " << ch << ", " << i;

        EXPECT_GT (rms (plain.audio, 0, 0.3, 0.7, 48000.0), 1.5 * rms (set.audio, 0, 0.3, 0.7, 48000.0))
            << plugin.getFileName();
    }
}

TEST_F (RenderTest, DemoFanfareIsTheCommittedAssetAndRendersWithItsPicture)
{
    juce::MemoryOutputStream generated;
    ASSERT_TRUE (makeDemoFanfare().writeTo (generated, 1));
    juce::MemoryBlock committed;
    ASSERT_TRUE (juce::File (TROMVALE_DEMO_MIDI).loadFileAsData (committed));
    EXPECT_TRUE (committed == generated.getMemoryBlock()) << "regenerate it with scripts/make-demo-midi.sh";

    const auto result = run ({"-o", file ("demo.wav").getFullPathName(), "--png", file ("demo.png").getFullPathName()});
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto wav = readWav (file ("demo.wav"));
    const auto phrase = phraseFromMidiFile (makeDemoFanfare());
    EXPECT_EQ (wav.audio.getNumSamples(), (int)std::lround ((phrase.endSeconds() + 0.8) * 48000.0));

    // The last bar (from 12 beats at 104 bpm) has the ensemble on, the bars before it not.
    ASSERT_EQ (phrase.changes.size(), 1u);
    const double lastBar = 12.0 * 60.0 / 104.0;
    EXPECT_NEAR (phrase.changes[0].seconds, lastBar, 1.0e-5); // the tempo is whole microseconds
    EXPECT_TRUE (channelsIdentical (wav.audio, 0.0, lastBar, 48000.0));
    EXPECT_FALSE (channelsIdentical (wav.audio, lastBar, lastBar + 1.0, 48000.0));
    EXPECT_GT (rms (wav.audio, 0, 0.0, lastBar, 48000.0), 0.01);

    const auto image = juce::ImageFileFormat::loadFrom (file ("demo.png"));
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 720);
}
#if JUCE_PLUGINHOST_LV2
// Rows of the table below: the file, its rate, and what its samples must show (where the file's
// order decides what is heard), checked on the samples that both formats share.
struct FormatCase
{
    const char* name;
    juce::MidiFile midi;
    double rate;
    std::function<void (const juce::AudioBuffer<float>&, double rate)> check;
};

juce::MidiMessage cc (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// A time inside a block at every block size of the table at 48 and 96 kHz: tick 673 of 960 a
// second is sample 33650 (67300), 50 (36) past a multiple of 64 and 882 (1764) past one of 8192.
constexpr double insideBlocks = 673.0 / 960.0;

void expectSilent (const juce::AudioBuffer<float>& audio, double from, double to, double rate)
{
    const int begin = (int)(from * rate), end = std::min (audio.getNumSamples(), (int)(to * rate));
    ASSERT_LT (begin, end);
    EXPECT_EQ (audio.getMagnitude (begin, end - begin), 0.0f) << "from " << from << " s to " << to << " s";
}

void expectSounding (const juce::AudioBuffer<float>& audio, double from, double to, double rate)
{
    EXPECT_GT (rms (audio, 0, from, to, rate), 0.01) << "from " << from << " s to " << to << " s";
}

std::vector<FormatCase> formatCases()
{
    std::vector<FormatCase> cases;
    const auto add = [&] (const char* name, const juce::MidiFile& midi, double rate, auto check) {
        cases.push_back ({name, midi, rate, check});
    };
    const auto noCheck = [] (const juce::AudioBuffer<float>&, double) {};

    // C4 held by the pedal; at 1.0 s the pedal goes up and down on one tick, which lets the note
    // go; at 2.5 s the pedal goes up.
    const auto pedalChange = singleTrack ({{0.05, cc (64, 127)},
                                           {0.1, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100)},
                                           {0.5, juce::MidiMessage::noteOff (1, 60)},
                                           {1.0, cc (64, 0)},
                                           {1.0, cc (64, 127)},
                                           {2.5, cc (64, 0)}});
    add ("pedal up and down on one tick",
         pedalChange,
         48000.0,
         [] (const auto& audio, double rate)
         {
             expectSounding (audio, 0.6, 0.95, rate);
             expectSilent (audio, 1.3, 2.5, rate);
         });

    // The order of a key going up and the pedal going down on one sample decides whether the
    // pedal holds the note.
    auto tie = [] (bool pedalFirst)
    {
        std::vector<Event> events{{0.1, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100)},
                                  {insideBlocks, juce::MidiMessage::noteOff (1, 60)},
                                  {1.5, cc (64, 0)}};
        events.insert (events.begin() + (pedalFirst ? 1 : 2), {insideBlocks, cc (64, 127)});
        return singleTrack (events);
    };
    add ("pedal down, then key up, on one sample",
         tie (true),
         48000.0,
         [] (const auto& audio, double rate) { expectSounding (audio, 1.0, 1.45, rate); });
    add ("key up, then pedal down, on one sample",
         tie (false),
         96000.0,
         [] (const auto& audio, double rate) { expectSilent (audio, 1.0, 1.5, rate); });

    // 1000 controller, pitch-wheel and channel-pressure messages, about six a tick, between
    // 1.025 and 1.194 s (samples 49200 to 57300 of the block of 8192 from 49152), over a note
    // that the pedal holds; the last lifts the pedal.
    std::vector<Event> dense{{0.1, cc (64, 127)},
                             {0.2, juce::MidiMessage::noteOn (1, 69, (juce::uint8)100)},
                             {0.5, juce::MidiMessage::noteOff (1, 69)}};
    for (int i = 0; i < 1000; ++i)
    {
        const double seconds = (984 + i * 163 / 1000) / 960.0;
        const juce::MidiMessage messages[] = {juce::MidiMessage::pitchWheel (1, 6192 + (i * 37) % 4000),
                                              cc (1, i % 128),
                                              cc (11, (3 * i) % 128),
                                              cc (64, 127),
                                              juce::MidiMessage::channelPressureChange (1, i % 128)};
        dense.push_back ({seconds, i == 999 ? cc (64, 0) : messages[i % 5]});
    }
    add ("1000 controllers in one block",
         singleTrack (dense),
         48000.0,
         [] (const auto& audio, double rate)
         {
             expectSounding (audio, 1.1, 1.19, rate);
             expectSilent (audio, 1.4, 1.49, rate);
         });

    // The wheel of two channels moved every tick or every third, and on two more a note started
    // on the wheel's tick: after it, and before it.
    auto ramps = heldNote (69, 0.1, 1.4);
    for (const auto& event : heldNote (64, 0.1, 1.4, 2))
        ramps.push_back (event);
    for (int tick = 200; tick < 700; ++tick)
    {
        ramps.push_back (
            {tick / 960.0, juce::MidiMessage::pitchWheel (1, 8192 + (int)(6000.0 * std::sin (tick / 40.0)))});
        if (tick % 3 == 0)
            ramps.push_back ({tick / 960.0, juce::MidiMessage::pitchWheel (2, (tick * 97) % 16384)});
    }
    ramps.push_back ({400 / 960.0, juce::MidiMessage::pitchWheel (3, 0)});
    ramps.push_back ({400 / 960.0, juce::MidiMessage::noteOn (3, 72, (juce::uint8)90)});
    ramps.push_back ({500 / 960.0, juce::MidiMessage::noteOn (4, 60, (juce::uint8)90)});
    ramps.push_back ({500 / 960.0, juce::MidiMessage::pitchWheel (4, 16383)});
    ramps.push_back ({1.2, juce::MidiMessage::noteOff (3, 72)});
    ramps.push_back ({1.2, juce::MidiMessage::noteOff (4, 60)});
    add ("pitch wheel ramps inside blocks", singleTrack (ramps), 48000.0, noCheck);

    // Sostenuto holds the notes sounding when it goes down, the sustain pedal every key let go
    // while it is down; several of their changes share a sample with each other or with a note.
    // At 1.4 s sostenuto goes down before the sustain pedal goes up, so that it holds the last
    // note until 1.5 s.
    const auto on = [] (int key) { return juce::MidiMessage::noteOn (1, key, (juce::uint8)90); };
    const auto off = [] (int key) { return juce::MidiMessage::noteOff (1, key); };
    const auto pedals = singleTrack ({{0.1, on (48)},
                                      {0.1, on (52)},
                                      {0.1, on (55)},
                                      {0.3, cc (66, 127)},
                                      {0.4, off (48)},
                                      {0.4, off (52)},
                                      {0.4, off (55)},
                                      {0.45, cc (64, 127)},
                                      {0.5, on (60)},
                                      {0.6, off (60)},
                                      {insideBlocks, on (64)},
                                      {insideBlocks, cc (66, 0)},
                                      {insideBlocks, cc (66, 127)},
                                      {0.75, off (64)},
                                      {0.9, cc (64, 0)},
                                      {0.9, cc (66, 0)},
                                      {1.0, on (67)},
                                      {1.0, cc (64, 127)},
                                      {1.2, off (67)},
                                      {1.4, cc (66, 127)},
                                      {1.4, cc (64, 0)},
                                      {1.5, cc (66, 0)}});
    add ("sostenuto and sustain interleaved",
         pedals,
         48000.0,
         [] (const auto& audio, double rate)
         {
             expectSounding (audio, 1.56, 1.62, rate);
             expectSilent (audio, 1.7, 1.8, rate);
         });

    // Parameter changes inside blocks, two of them on a note's tick.
    const auto set = [] (const char* text) { return juce::MidiMessage::textMetaEvent (6, text); };
    auto changes = heldNote (69, 0.1, 1.5);
    changes.push_back ({290 / 960.0, set ("set brightness=0.2")});
    changes.push_back ({insideBlocks, set ("set ensemble=1")});
    changes.push_back ({insideBlocks, juce::MidiMessage::noteOn (1, 76, (juce::uint8)80)});
    changes.push_back ({963 / 960.0, set ("set level=-20")});
    changes.push_back ({1153 / 960.0, juce::MidiMessage::noteOn (1, 72, (juce::uint8)80)});
    changes.push_back ({1153 / 960.0, set ("set attack=120")});
    add ("set events inside blocks",
         singleTrack (changes),
         48000.0,
         [] (const auto& audio, double rate)
         {
             EXPECT_TRUE (channelsIdentical (audio, 0.0, insideBlocks, rate));
             EXPECT_FALSE (channelsIdentical (audio, insideBlocks, insideBlocks + 0.1, rate));
         });

    add ("rag: several tracks, tempo map", test::ragtimePiece(), 44100.0, noCheck);
    add ("rubato: several tracks, tempo map", test::rubatoPiece(), 48000.0, noCheck);
    add ("demo fanfare", makeDemoFanfare(), 48000.0, noCheck);
    return cases;
}

// The same MIDI through the VST3 module and through the LV2 bundle gives the same samples, bit for
// bit, at every block size: each row of the table at blocks of 1, 64, 512 and 8192.
class Vst3AndLv2 : public RenderTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (Vst3AndLv2, GiveTheSameSamples)
{
    const auto block = juce::String (GetParam());

    for (const auto& c : formatCases())
    {
        const auto rate = juce::String (c.rate, 0);
        const auto through = [&] (const juce::File& plugin) {
            return render (c.midi,
                           {"--plugin", plugin.getFullPathName(), "--rate", rate, "--block", block, "--tail", "0.3"});
        };
        const auto vst3 = through (host::builtPluginBundle());
        const auto lv2 = through (host::builtLv2Bundle());
        const auto where = juce::String (c.name) + " at " + rate + " Hz, blocks of " + block;

        ASSERT_EQ (lv2.audio.getNumChannels(), 2) << where;
        ASSERT_EQ (lv2.audio.getNumSamples(), vst3.audio.getNumSamples()) << where;
        EXPECT_GT (vst3.audio.getMagnitude (0, vst3.audio.getNumSamples()), 0.05f) << where;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < vst3.audio.getNumSamples(); ++i)
                ASSERT_EQ (lv2.audio.getSample (ch, i), vst3.audio.getSample (ch, i))
                    << where << ": channel " << ch << ", sample " << i;

        SCOPED_TRACE (where);
        c.check (vst3.audio, c.rate);
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks,
                          Vst3AndLv2,
                          ::testing::Values (1, 64, 512, 8192),
                          [] (const ::testing::TestParamInfo<int>& p) { return "Of" + std::to_string (p.param); });

// LV2 cannot report a tail: the render goes on until the sound has died away.
TEST_F (RenderTest, Lv2RenderEndsATenthOfASecondAfterTheSoundDiesAway)
{
    const auto wav = render (heldNote (69, 0.5, 1.0), {"--plugin", host::builtLv2Bundle().getFullPathName()});
    // Makes sure that the ranges below start inside the file: the earliest begins 4800 + 48
    // samples before its end.
    ASSERT_GT (wav.audio.getNumSamples(), 4800 + 48);

    const int end = wav.audio.getNumSamples(), quiet = end - 4800;
    // The millisecond before the last tenth of a second must still be above the threshold and the
    // rest below it, which pins the end of the file to within 1 ms.
    EXPECT_GT (wav.audio.getMagnitude (0, quiet - 48, 48), 1.0e-6f);
    EXPECT_LT (wav.audio.getMagnitude (0, quiet, 4800), 1.0e-6f);
    // The 150 ms release is over within a few hundred milliseconds of the note's end at 1 s.
    EXPECT_GT (end, 48000 + 7200);
    // At most half a second after the key goes up, so the render cannot simply run to some long
    // fixed limit.
    EXPECT_LT (end, 48000 + 24000);
}

// --plugin plays the bundle named, even with another bundle of the same plug-in (its URI) in
// ~/.lv2, which comes first on the LV2 path and says it is a newer version: that one is not read.
// Its library is damaged, so that loading it fails.
TEST_F (RenderTest, Lv2BundleNamedPlaysWhateverElseIsOnTheLv2Path)
{
    const auto home = file ("home");
    const auto copy = home.getChildFile (".lv2/Tromvale.lv2");
    ASSERT_TRUE (copy.createDirectory());
    ASSERT_TRUE (host::builtLv2Bundle().copyDirectoryTo (copy));
    ASSERT_TRUE (copy.getChildFile ("libTromvale.so").replaceWithText ("not a library"));
    const auto turtle = copy.getChildFile ("dsp.ttl");
    ASSERT_TRUE (turtle.loadFileAsString().contains ("lv2:minorVersion 0 ;"));
    ASSERT_TRUE (
        turtle.replaceWithText (turtle.loadFileAsString().replace ("lv2:minorVersion 0 ;", "lv2:minorVersion 9 ;")));

    const juce::String realHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto named = run ({"--plugin",
                             host::builtLv2Bundle().getFullPathName(),
                             "--tail",
                             "0.2",
                             "-o",
                             file ("out.wav").getFullPathName()});
    const auto theCopy = run ({"--plugin", copy.getFullPathName(), "-o", file ("copy.wav").getFullPathName()});
    setenv ("HOME", realHome.toRawUTF8(), 1);

    EXPECT_EQ (named.exitCode, 0) << named.err;
    EXPECT_GT (readWav (file ("out.wav")).audio.getMagnitude (0, 48000), 0.05f);
    EXPECT_EQ (theCopy.exitCode, 1);
    EXPECT_NE (theCopy.err.find ("cannot create the plug-in"), std::string::npos) << theCopy.err;
    EXPECT_FALSE (file ("copy.wav").exists());
}
#endif
} // namespace
} // namespace tromvale::render
