#include "Renderer.h"

#include "AudioFiles.h"
#include "BlockPlan.h"
#include "DemoPhrase.h"
#include "HostedPlugin.h"
#include "ParameterValues.h"
#include "Picture.h"
#include "StateFile.h"

#include <cmath>

namespace tromvale::render
{
namespace
{
// Silence played before the phrase, so that parameters set up front have reached the
// processor and its smoothed values have settled when the first note arrives.
constexpr double prerollSeconds = 0.1;
// Bounds the phrase plus its tail, which also keeps sample counts within the int that AudioBuffer
// takes: an hour at 192 kHz is 691,200,000 samples.
constexpr double maxSeconds = 3600.0;

// LV2 has no way for a plug-in to report its tail: after the last event the renderer plays on
// until the output has stayed below -120 dBFS for a tenth of a second, for at most 30 seconds.
constexpr float silenceLevel = 1.0e-6f;
constexpr double silenceSeconds = 0.1;
constexpr double maxUnreportedTailSeconds = 30.0;

juce::int64 sampleAt (double seconds, double sampleRate)
{
    return (juce::int64)std::llround (std::max (0.0, seconds) * sampleRate);
}

// Sets the main output and switches the other outputs off, so that the total number of output
// channels, which sizes the rendered audio, matches the channels asked for.
bool setLayout (juce::AudioPluginInstance& instance, int channels, juce::String& error)
{
    auto layout = instance.getBusesLayout();

    if (layout.outputBuses.isEmpty())
    {
        error = "the module has no audio output";
        return false;
    }

    // Any inputs (a side chain, say) stay as the module has them and are fed silence.
    layout.outputBuses.getReference (0) =
        channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    for (int i = 1; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    if (!instance.setBusesLayout (layout))
    {
        error = juce::String ("the module refuses a ") + (channels == 1 ? "mono" : "stereo") + " output";
        return false;
    }

    return true;
}

// Appends one change, or on failure sets error and appends nothing. The list therefore holds no
// null parameter, which renderPhrase relies on when it calls setValue. The pointers belong to the
// instance and are valid only as long as it lives.
bool resolve (juce::AudioPluginInstance& instance,
              const juce::String& id,
              const juce::String& value,
              juce::int64 sample,
              std::vector<ResolvedChange>& changes,
              juce::String& error)
{
    auto* parameter = findParameter (instance, id);

    if (parameter == nullptr)
    {
        error = "unknown parameter: " + id;
        return false;
    }

    float normalised = 0.0f;

    if (!normalisedValueFor (*parameter, id, value, normalised, error))
        return false;

    changes.push_back ({sample, parameter, normalised});
    return true;
}

// Progress on one rewritten stderr line, shown only once a render has taken a second.
class ProgressLine
{
public:
    explicit ProgressLine (std::ostream& stream) : err (stream) {}

    // Ends the rewritten line, so that whatever goes to the stream next starts on a line of its
    // own.
    ~ProgressLine()
    {
        if (shown)
            err << "\rrendering: 100%\n";
    }

    void update (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // Quiet for the first second, then at most one write every 200 ms. lastShown starts at 0,
        // which lets the first write through.
        if (now - started < 1000.0 || now - lastShown < 200.0)
            return;

        lastShown = now;
        shown = true;
        err << "\rrendering: " << juce::roundToInt (fraction * 100.0) << "%" << std::flush;
    }

private:
    std::ostream& err;
    const double started = juce::Time::getMillisecondCounterHiRes();
    double lastShown = 0.0;
    bool shown = false;
};

// Files being written, null where an output was not asked for. A TemporaryFile deletes its file
// when destroyed, so an early return cleans up what was written so far.
struct Outputs
{
    std::unique_ptr<juce::TemporaryFile> wav, png, state;
};

// The last sample at or above the silence level from sample from on, or from - 1.
juce::int64 lastLoudSample (const juce::AudioBuffer<float>& audio, juce::int64 from)
{
    for (auto i = (juce::int64)audio.getNumSamples(); --i >= from;)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (std::abs (audio.getSample (ch, (int)i)) >= silenceLevel)
                return i;
    return from - 1;
}

// The tail of a plug-in that cannot report one: audio holds the phrase, which ends at end, and a
// first stretch of the tail. Plays on until the sound has died away (see above) and ends the audio
// a tenth of a second after its last sample above the silence level, or after end if there is none.
void playOnUntilSilent (juce::AudioPluginInstance& instance,
                        juce::AudioBuffer<float>& audio,
                        juce::int64 end,
                        double sampleRate,
                        int blockSize)
{
    const auto quiet = sampleAt (silenceSeconds, sampleRate);
    const auto most = end + sampleAt (maxUnreportedTailSeconds, sampleRate);
    auto done = (juce::int64)audio.getNumSamples();
    auto lastLoud = lastLoudSample (audio, end);

    // Goes on while fewer than quiet samples follow the last loud one. Take 48 kHz, end at 96000
    // and 4800 more samples already rendered: if those are silent, lastLoud is 95999, the
    // difference is 4801 and the loop does not run.
    while (done < most && done - lastLoud <= quiet)
    {
        const auto length = std::min (quiet, most - done);
        // Continues from the plug-in's present state without new events or changes, so the chunk
        // joins the audio before it seamlessly.
        const auto chunk = renderPhrase (instance, {}, {}, sampleRate, blockSize, length);

        // Doubling saves copying all the audio for each tenth of a second. The spare part is not
        // cleared, so the final setSize has to cut it off.
        if (done + length > audio.getNumSamples()) // room for twice as much, up to the most
            audio.setSize (audio.getNumChannels(), (int)std::min (most, 2 * (done + length)), true);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, (int)done, chunk, ch, 0, (int)length);

        if (const auto loud = lastLoudSample (chunk, 0); loud >= 0)
            lastLoud = done + loud;

        done += length;
    }

    // In the same example, if the last loud sample is 101800 and rendering reached 110400, the
    // audio is cut to 101801 + 4800 = 106601 samples.
    audio.setSize (
        audio.getNumChannels(), (int)std::min (done, std::max (end, lastLoud + 1) + quiet), true, false, true);
}

int fail (std::ostream& err, const juce::String& message)
{
    err << "tromvale-render: " << message.toStdString() << "\n";
    return 1;
}
} // namespace

juce::AudioBuffer<float> renderPhrase (juce::AudioPluginInstance& instance,
                                       const juce::MidiMessageSequence& events,
                                       const std::vector<ResolvedChange>& changes,
                                       double sampleRate,
                                       int blockSize,
                                       juce::int64 lengthInSamples,
                                       const std::function<void (double)>& progress)
{
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int outputs = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> result (outputs, (int)lengthInSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi, event;
    result.clear();

    std::vector<juce::int64> samples ((size_t)events.getNumEvents());
    for (int i = 0; i < events.getNumEvents(); ++i)
        samples[(size_t)i] = sampleAt (events.getEventTime (i), sampleRate);

    BlockPlan plan (events, samples);
    int nextEvent = 0;
    size_t nextChange = 0;

    for (juce::int64 position = 0; position < lengthInSamples;)
    {
        while (nextChange < changes.size() && changes[nextChange].sample <= position)
        {
            changes[nextChange].parameter->setValue (changes[nextChange].normalised);
            ++nextChange;
        }

        auto longest = std::min<juce::int64> (blockSize, lengthInSamples - position);
        if (nextChange < changes.size())
            longest = std::min (longest, changes[nextChange].sample - position);

        const auto next = plan.next (nextEvent, position, longest);
        const auto length = (juce::int64)next.length;

        midi.clear();
        for (const int end = nextEvent + next.events; nextEvent < end; ++nextEvent)
        {
            // The events come in time order, so each one's place is the block's end; addEvent
            // would look for it from the start (the square of the events of one block).
            event.clear();
            event.addEvent (events.getEventPointer (nextEvent)->message,
                            (int)std::max<juce::int64> (0, samples[(size_t)nextEvent] - position));
            midi.data.addArray (event.data);
        }

        block.setSize (channels, (int)length, false, false, true);
        block.clear();
        instance.processBlock (block, midi);

        for (int ch = 0; ch < outputs; ++ch)
            result.copyFrom (ch, (int)position, block, ch, 0, (int)length);

        position += length;

        if (progress)
            progress ((double)position / (double)lengthInSamples);
    }

    return result;
}

int runCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::String error;
    const auto options = parseOptions (args, error);

    if (!options)
        return fail (err, error + " (see --help)");

    if (options->help)
    {
        out << usage().toStdString();
        return 0;
    }

    // Everything that can be refused is checked before anything is written.
    Phrase phrase;
    if (options->midi == juce::File())
        phrase = phraseFromMidiFile (makeDemoFanfare());
    else if (!readMidiFile (options->midi, phrase, error))
        return fail (err, error);

    juce::MemoryBlock stateIn;
    if (options->stateIn != juce::File() &&
        !readStateFile (options->stateIn, host::isLv2Bundle (options->plugin), stateIn, error))
        return fail (err, error);

    for (const auto& target : {options->output, options->picture, options->stateOut})
        if (target != juce::File() && (target.isDirectory() || !target.getParentDirectory().isDirectory()))
            return fail (err, "cannot write " + target.getFullPathName());

    auto instance = host::loadInstrument (options->plugin, options->sampleRate, options->blockSize, error);
    if (instance == nullptr)
        return fail (err, error);

    // The layout can change only while the module is not prepared.
    instance->releaseResources();

    if (!setLayout (*instance, options->channels, error))
        return fail (err, error);

    if (!stateIn.isEmpty())
        instance->setStateInformation (stateIn.getData(), (int)stateIn.getSize());

    std::vector<ResolvedChange> upFront, timed;
    for (const auto& [id, value] : options->settings)
        if (!resolve (*instance, id, value, 0, upFront, error))
            return fail (err, error);

    for (const auto& change : phrase.changes)
        if (!resolve (*instance, change.id, change.value, sampleAt (change.seconds, options->sampleRate), timed, error))
            return fail (err, "in the MIDI file: " + error);

    const bool tailUnreported = !options->tailSeconds && instance->getPluginDescription().pluginFormatName == "LV2";
    const double tail = options->tailSeconds.value_or (
        tailUnreported ? silenceSeconds : std::max (0.0, instance->getTailLengthSeconds()));
    const auto length = sampleAt (phrase.endSeconds() + tail, options->sampleRate);

    if (phrase.endSeconds() + tail > maxSeconds)
        return fail (err, "the render would last longer than an hour");

    instance->setNonRealtime (true);
    instance->prepareToPlay (options->sampleRate, options->blockSize);

    renderPhrase (*instance,
                  {},
                  upFront,
                  options->sampleRate,
                  options->blockSize,
                  sampleAt (prerollSeconds, options->sampleRate));

    juce::AudioBuffer<float> audio;
    {
        ProgressLine progressLine (err);
        audio = renderPhrase (*instance,
                              phrase.events,
                              timed,
                              options->sampleRate,
                              options->blockSize,
                              length,
                              [&] (double fraction) { progressLine.update (fraction); });
    }

    if (tailUnreported)
        playOnUntilSilent (*instance,
                           audio,
                           sampleAt (phrase.endSeconds(), options->sampleRate),
                           options->sampleRate,
                           options->blockSize);

    // Written next to their targets and renamed into place only when all of them are complete.
    Outputs outputs;
    outputs.wav = std::make_unique<juce::TemporaryFile> (options->output);
    if (!writeWav (audio, options->sampleRate, options->format, outputs.wav->getFile(), error))
        return fail (err, error);

    if (options->picture != juce::File())
    {
        outputs.png = std::make_unique<juce::TemporaryFile> (options->picture);
        const auto title =
            (options->midi == juce::File() ? juce::String ("demo fanfare") : options->midi.getFileName()) +
            " through " + instance->getName() + ", " + juce::String (options->sampleRate, 0) + " Hz";
        if (!writePng (drawPicture (audio, options->sampleRate, title), outputs.png->getFile(), error))
            return fail (err, error);
    }

    if (options->stateOut != juce::File())
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        outputs.state = std::make_unique<juce::TemporaryFile> (options->stateOut);
        if (!outputs.state->getFile().replaceWithData (state.getData(), state.getSize()))
            return fail (err, "cannot write " + options->stateOut.getFullPathName());
    }

    instance->releaseResources();

    for (auto* file : {outputs.wav.get(), outputs.png.get(), outputs.state.get()})
        if (file != nullptr && !file->overwriteTargetFileWithTemporary())
            return fail (err, "cannot write " + file->getTargetFile().getFullPathName());

    return 0;
}
} // namespace tromvale::render
