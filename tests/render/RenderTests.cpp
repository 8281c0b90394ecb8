// The renderer end to end: its command line, what bad input does, and what the built module
// sounds like through it (pitch, level, stereo image, silence), hosted as a DAW hosts it.
#include "DemoPhrase.h"
#include "HostedPlugin.h"
#include "Options.h"
#include "Phrase.h"
#include "Picture.h"
#include "Renderer.h"
#include "StateFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <tuple>

namespace tromvale::render
{
namespace
{
struct Run
{
    int exitCode = 0;
    std::string out, err;
};

Run run (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Run result;
    result.exitCode = runCommandLine (args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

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
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return wav;

    wav.sampleRate = reader->sampleRate;
    wav.bits = reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    wav.audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&wav.audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return wav;
}

// A MIDI event at a time in seconds; the file is written at 120 bpm, 480 ticks a beat.
struct Event
{
    double seconds;
    juce::MidiMessage message;
};

void writeMidi (const juce::File& file, const std::vector<Event>& events)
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
    juce::MemoryOutputStream data;
    ASSERT_TRUE (midi.writeTo (data));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getDataSize()));
}

std::vector<Event> heldNote (int key, double from, double to, int channel = 1)
{
    return {{from, juce::MidiMessage::noteOn (channel, key, (juce::uint8)100)},
            {to, juce::MidiMessage::noteOff (channel, key)}};
}

double rms (const juce::AudioBuffer<float>& audio, int channel, double from, double to, double rate)
{
    const int begin = (int)(from * rate), end = (int)(to * rate);
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += (double)audio.getSample (channel, i) * (double)audio.getSample (channel, i);
    return std::sqrt (sum / std::max (1, end - begin));
}

// The Hann-windowed DFT magnitude of channel 0 at a frequency.
double magnitudeAt (const juce::AudioBuffer<float>& audio, int begin, int count, double rate, double hz)
{
    const float* x = audio.getReadPointer (0) + begin;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    double re = 0.0, im = 0.0;

    for (int n = 0; n < count; ++n)
    {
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

    for (const double step : {0.5, 0.02})
    {
        const double start = step == 0.5 ? low : best - 0.5, end = step == 0.5 ? high : best + 0.5;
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

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Renders the events and reads the result back.
    Wav render (const std::vector<Event>& events, juce::StringArray extra = {})
    {
        writeMidi (file ("in.mid"), events);
        extra.addArray ({"--midi", file ("in.mid").getFullPathName(), "-o", file ("out.wav").getFullPathName()});
        const auto result = run (extra);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readWav (file ("out.wav"));
    }

    juce::File dir;
};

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
    EXPECT_EQ (options->tailSeconds.value_or (-1.0), 0.5);
    EXPECT_EQ (options->format, SampleFormat::pcm24);
    ASSERT_EQ (options->settings.size(), 2u);
    EXPECT_EQ (options->settings[0].first, "level");
    EXPECT_EQ (options->settings[0].second, "-6");
    EXPECT_EQ (options->settings[1].first, "ensemble");

    const auto defaults = parseOptions ({}, error);
    ASSERT_TRUE (defaults);
    EXPECT_FALSE (defaults->tailSeconds.has_value());
    EXPECT_EQ (defaults->midi, juce::File());
    EXPECT_EQ (defaults->format, SampleFormat::float32);
    EXPECT_TRUE (defaults->plugin.getFileName() == "Tromvale.vst3");
}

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
        EXPECT_TRUE (error.isNotEmpty() && !error.containsChar ('\n')) << args.joinIntoString (" ");
    }

    juce::String error;
    EXPECT_TRUE (parseOptions ({"--rate", "8000", "--block", "8192"}, error));
    EXPECT_TRUE (parseOptions ({"--rate", "384000", "--block", "1"}, error));
}

TEST (RenderPhrase, ChangeTextsAndTempoMap)
{
    juce::String id, value;
    EXPECT_TRUE (parseChangeText ("set ensemble=1", id, value));
    EXPECT_EQ (id, "ensemble");
    EXPECT_EQ (value, "1");
    EXPECT_TRUE (parseChangeText (changeText ("level", "-6"), id, value));
    EXPECT_EQ (value, "-6");
    EXPECT_FALSE (parseChangeText ("ensemble=1", id, value));
    EXPECT_FALSE (parseChangeText ("set ensemble", id, value));

    // Two tracks; the tempo halves after the first beat, so the second beat lasts a second.
    juce::MidiMessageSequence tempo, notes;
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
    ASSERT_EQ (phrase.events.getNumEvents(), 3);
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (0), 0.5);
    EXPECT_TRUE (phrase.events.getEventPointer (1)->message.isSustainPedalOn());
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (1), 1.0);
    EXPECT_DOUBLE_EQ (phrase.events.getEventTime (2), 1.5);
    ASSERT_EQ (phrase.changes.size(), 1u);
    EXPECT_DOUBLE_EQ (phrase.changes[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ (phrase.endSeconds(), 1.5);
}

TEST (RenderPicture, FftFindsASine)
{
    std::vector<std::complex<double>> data (64);
    for (size_t n = 0; n < data.size(); ++n)
        data[n] = std::cos (2.0 * juce::MathConstants<double>::pi * 5.0 * (double)n / 64.0);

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

TEST_F (RenderTest, HelpGoesToStandardOutput)
{
    const auto result = run ({"--help"});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_NE (result.out.find ("--state-out FILE"), std::string::npos);
    EXPECT_TRUE (result.err.empty());
}

TEST_F (RenderTest, HeldNoteSoundsAtItsPitch)
{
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
        events.insert (events.begin(), {0.0, juce::MidiMessage::pitchWheel (1, c.wheel)});
        const auto wav = render (events, {"--rate", c.rate});
        ASSERT_EQ (wav.sampleRate, juce::String (c.rate).getDoubleValue());

        // Past the scoop and the vibrato's fade-in, over whole vibrato cycles.
        const double found = strongestFrequency (
            wav.audio, 0.5, 0.5 + 5.0 / 5.2, wav.sampleRate, c.expectedHz * 0.94, c.expectedHz * 1.06);
        EXPECT_NEAR (found, c.expectedHz, 0.3) << "key " << c.key << " wheel " << c.wheel << " at " << c.rate;
    }
}

TEST_F (RenderTest, PitchWheelDuringANoteBendsIt)
{
    auto events = heldNote (69, 0.1, 2.6);
    events.push_back ({1.4, juce::MidiMessage::pitchWheel (1, 0)});
    const auto wav = render (events);
    const double expected = 440.0 * std::pow (2.0, -1.0 / 6.0);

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
    EXPECT_NEAR (ratioDb, 12.0, 0.3);

    // Full level: loud but never beyond full scale.
    const auto full = render (events, {"--set", "level=0"});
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

    EXPECT_TRUE (channelsIdentical (wav.audio, 0.0, 1.0, 48000.0));
    EXPECT_FALSE (channelsIdentical (wav.audio, 1.1, 1.2, 48000.0));
    EXPECT_GT (rms (wav.audio, 0, 0.2, 0.9, 48000.0), 0.01);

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
    EXPECT_GT (wav.audio.getMagnitude (0, onset, 2400), 0.0f);

    // The 150 ms release is over well before 1.3 s and the voice is free: exact silence.
    EXPECT_GT (wav.audio.getMagnitude (0, 48000, 4800), 0.001f);
    EXPECT_EQ (wav.audio.getMagnitude (0, 62400, 72000 - 62400), 0.0f);
    EXPECT_EQ (wav.audio.getMagnitude (1, 62400, 72000 - 62400), 0.0f);

    // Without --tail the module's own tail (0.8 s) follows the last event.
    const auto defaultTail = render (heldNote (69, 0.5, 1.0));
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

    EXPECT_GT (rms (held.audio, 0, 0.6, 0.75, 48000.0), 0.01);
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
// The same MIDI through the LV2 bundle and through the VST3 module, sample for sample. JUCE's VST3
// hosting hands the module the pitch wheel at the start of the block it falls in, LV2 at its own
// sample; with the wheel on block boundaries the two are the same. Each row's rate and block size
// put a block boundary on every 1024th tick of the file (960 ticks a second): 100 blocks of 512
// at 48 kHz, 735 blocks of 64 at 44.1 kHz.
TEST_F (RenderTest, Lv2AndVst3GiveTheSameSamples)
{
    std::vector<Event> notes;
    for (const auto& [key, from, to, velocity, channel] : {std::tuple{60, 0.10, 0.90, 100, 1},
                                                           std::tuple{64, 0.10, 0.90, 80, 1},
                                                           std::tuple{67, 0.35, 1.20, 60, 2},
                                                           std::tuple{72, 0.95, 1.31, 127, 1},
                                                           std::tuple{71, 1.30, 1.62, 30, 1},
                                                           std::tuple{55, 1.40, 1.45, 90, 3}})
    {
        notes.push_back ({from, juce::MidiMessage::noteOn (channel, key, (juce::uint8)velocity)});
        notes.push_back ({to, juce::MidiMessage::noteOff (channel, key)});
    }

    const double boundary = 1024.0 / 960.0;
    auto wheel = heldNote (69, 0.2, 4.5);
    for (const auto& [k, position] : {std::pair{1, 0}, std::pair{2, 16383}, std::pair{3, 4096}, std::pair{4, 8192}})
        wheel.push_back ({k * boundary, juce::MidiMessage::pitchWheel (1, position)});

    struct Case
    {
        const char* name;
        const std::vector<Event>& events;
        const char* rate;
        const char* block;
    };

    std::vector<Case> cases{{"notes", notes, "48000", "512"},
                            {"notes", notes, "44100", "64"},
                            {"wheel on block boundaries", wheel, "48000", "512"},
                            {"wheel on block boundaries", wheel, "44100", "64"}};

    for (const auto& c : cases)
    {
        const auto through = [&] (const juce::File& plugin)
        {
            return render (
                c.events,
                {"--plugin", plugin.getFullPathName(), "--rate", c.rate, "--block", c.block, "--tail", "0.5"});
        };
        const auto vst3 = through (host::builtPluginBundle());
        const auto lv2 = through (host::builtLv2Bundle());
        const auto where = juce::String (c.name) + " at " + c.rate + " Hz, blocks of " + c.block;

        ASSERT_EQ (lv2.audio.getNumChannels(), 2) << where;
        ASSERT_EQ (lv2.audio.getNumSamples(), vst3.audio.getNumSamples()) << where;
        EXPECT_GT (vst3.audio.getMagnitude (0, vst3.audio.getNumSamples()), 0.05f) << where;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < vst3.audio.getNumSamples(); ++i)
                ASSERT_EQ (lv2.audio.getSample (ch, i), vst3.audio.getSample (ch, i))
                    << where << ": channel " << ch << ", sample " << i;
    }
}

// LV2 cannot report a tail: the render goes on until the sound has died away.
TEST_F (RenderTest, Lv2RenderEndsATenthOfASecondAfterTheSoundDiesAway)
{
    const auto wav = render (heldNote (69, 0.5, 1.0), {"--plugin", host::builtLv2Bundle().getFullPathName()});
    ASSERT_GT (wav.audio.getNumSamples(), 4800 + 48);

    const int end = wav.audio.getNumSamples(), quiet = end - 4800;
    EXPECT_GT (wav.audio.getMagnitude (0, quiet - 48, 48), 1.0e-6f);
    EXPECT_LT (wav.audio.getMagnitude (0, quiet, 4800), 1.0e-6f);
    // The 150 ms release is over within a few hundred milliseconds of the note's end at 1 s.
    EXPECT_GT (end, 48000 + 7200);
    EXPECT_LT (end, 48000 + 24000);
}

// Every LV2 host loads a plug-in from the first bundle on the LV2 path that has its URI. With a
// copy in ~/.lv2 the renderer refuses the bundle it was given rather than play the copy.
TEST_F (RenderTest, Lv2BundleShadowedOnTheLv2PathIsRefused)
{
    const auto home = file ("home");
    const auto copy = home.getChildFile (".lv2/Tromvale.lv2");
    ASSERT_TRUE (copy.createDirectory());
    ASSERT_TRUE (host::builtLv2Bundle().copyDirectoryTo (copy));

    const juce::String realHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto shadowed =
        run ({"--plugin", host::builtLv2Bundle().getFullPathName(), "-o", file ("out.wav").getFullPathName()});
    const auto theCopy = run ({"--plugin", copy.getFullPathName(), "-o", file ("copy.wav").getFullPathName()});
    setenv ("HOME", realHome.toRawUTF8(), 1);

    EXPECT_EQ (shadowed.exitCode, 1);
    EXPECT_NE (shadowed.err.find ("from " + copy.getFullPathName().toStdString() + ", which comes before"),
               std::string::npos)
        << shadowed.err;
    EXPECT_FALSE (file ("out.wav").exists());
    EXPECT_EQ (theCopy.exitCode, 0) << theCopy.err;
}
#endif
} // namespace
} // namespace tromvale::render
