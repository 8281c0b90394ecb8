/*
 * Renders a tone summed from harmonics for up to three detuned players, on twelve voices driven by
 * notes, pedals, pitch wheel and controls. render() sorts events, rebases them to blocks and feeds
 * Renderer::processBlock, which applies control changes first and sends the rest to the pool. The
 * pool cuts the block into stretches at its events, and active voices add their samples to the
 * cleared output before a gliding gain and tanh finish it. Voices read brightness and ensemble at
 * each stretch, but envelope times at a note's start and stop. The sample rate must be set before
 * a note starts, because rates and ramp lengths derive from it.
 */
#include "ReferenceTrumpet.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tromvale::reference
{
namespace
{
constexpr int voiceCount = 12;
constexpr int players = 3;
constexpr int harmonics = 24;
constexpr double twoPi = 6.283185307179586;

// Frequency ratios: 0.996 is about 7 cents flat and 1.0045 about 8 cents sharp of the first
// player.
constexpr std::array<double, players> detune{1.0, 0.996, 1.0045};
constexpr std::array<double, players> startPhase{0.0, 0.23, 0.57};
// Radians, roughly a third of a circle apart, so the players' vibratos do not peak together.
constexpr std::array<double, players> vibratoOffset{0.0, 2.1, 4.2};
// The squares of each left and right pair add up to about 1, which keeps a player's power alike
// wherever it is panned.
constexpr std::array<float, players> panLeft{0.7071f, 0.95f, 0.31f};
constexpr std::array<float, players> panRight{0.7071f, 0.31f, 0.95f};

double clamp01 (double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x;
}

// Linear attack-decay-sustain-release envelope, stepping one sample at a time. Rates are
// distances per sample, computed in double and stored as float.
struct Envelope
{
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    Stage stage = Stage::idle;
    float level = 0.0f;
    double sampleRate = 44100.0;
    float attackSeconds = 0.1f, decaySeconds = 0.1f, sustain = 1.0f, releaseSeconds = 0.1f;
    float attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;

    // A time of zero or less gives -1, which callers read as "skip this stage". Example: a
    // distance of 0.18 over 0.12 s at 48000 Hz is 0.18 / 5760 = 0.00003125 a sample.
    static float rate (float distance, float seconds, double sr)
    {
        return seconds > 0.0f ? (float)((double)distance / ((double)seconds * sr)) : -1.0f;
    }

    // Uses sampleRate, so that must be set first. The releaseRate found here assumes a fall from
    // the sustain level; release() replaces it with one from the actual level.
    void set (float attack, float decay, float sustainLevel, float release)
    {
        attackSeconds = attack;
        decaySeconds = decay;
        sustain = sustainLevel;
        releaseSeconds = release;
        attackRate = rate (1.0f, attackSeconds, sampleRate);
        decayRate = rate (1.0f - sustain, decaySeconds, sampleRate);
        releaseRate = rate (sustain, releaseSeconds, sampleRate);

        // New times can leave the running stage without a usable rate, or a decay already at its
        // floor. Moving on here keeps next() from stepping by the -1 marker.
        if ((stage == Stage::attack && attackRate <= 0.0f) ||
            (stage == Stage::decay && (decayRate <= 0.0f || level <= sustain)) ||
            (stage == Stage::release && releaseRate <= 0.0f))
            advanceStage();
    }

    void clear()
    {
        level = 0.0f;
        stage = Stage::idle;
    }

    // Sustain has no case here: it ends through release() or clear(). A decay rate of 0, as with a
    // sustain level of 1, skips the decay.
    void advanceStage()
    {
        if (stage == Stage::attack)
            stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
        else if (stage == Stage::decay)
            stage = Stage::sustain;
        else if (stage == Stage::release)
            clear();
    }

    // An attack climbs from whatever level holds, so Voice::start clears the envelope first.
    // Without an attack the level jumps to where the next usable stage begins.
    void start()
    {
        if (attackRate > 0.0f)
        {
            stage = Stage::attack;
        }
        else if (decayRate > 0.0f)
        {
            level = 1.0f;
            stage = Stage::decay;
        }
        else
        {
            level = sustain;
            stage = Stage::sustain;
        }
    }

    // The fall is measured from the present level, so a note let go in mid-attack still takes the
    // full release time. Calling this again during a release starts that time afresh from the
    // lower level.
    void release()
    {
        if (stage == Stage::idle)
            return;

        if (releaseSeconds > 0.0f)
        {
            releaseRate = (float)((double)level / ((double)releaseSeconds * sampleRate));
            stage = Stage::release;
        }
        else
        {
            clear();
        }
    }

    // Steps first and returns the new level. Overshoots are pinned to 1, to the sustain level or,
    // through clear(), to 0, and the change to idle is what tells Voice::render to free the voice.
    float next()
    {
        switch (stage)
        {
        case Stage::idle:
            return 0.0f;
        case Stage::attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                advanceStage();
            }
            break;
        case Stage::decay:
            level -= decayRate;
            if (level <= sustain)
            {
                level = sustain;
                advanceStage();
            }
            break;
        case Stage::sustain:
            level = sustain;
            break;
        case Stage::release:
            level -= releaseRate;
            if (level <= 0.0f)
                advanceStage();
            break;
        }
        return level;
    }
};

// Linear ramp towards a target over a fixed number of steps.
struct Ramp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int steps = 0;

    // Fractions of a step are dropped: 0.025 s at 44100 Hz is 1102.5, so 1102 steps. A ramp under
    // way is cut short at its target, since its step was made for the old length.
    void setLength (double sampleRate, double seconds)
    {
        steps = (int)std::floor (seconds * sampleRate);
        jump (target);
    }

    void jump (float value)
    {
        current = target = value;
        countdown = 0;
    }

    // An unchanged target returns early, so calling this for each stretch does not restart a ramp.
    // A new target in mid-ramp starts a full-length ramp from the current value.
    void moveTo (float value)
    {
        if (value == target)
            return;
        if (steps <= 0)
        {
            jump (value);
            return;
        }
        target = value;
        countdown = steps;
        step = (target - current) / (float)countdown;
    }

    float next()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        // The last step takes the target itself, so rounding in the repeated additions leaves no
        // offset.
        current = countdown > 0 ? current + step : target;
        return current;
    }
};

// One note's pool bookkeeping and sound state. A note of -1 marks the voice as free; the pool sets
// the bookkeeping before it calls start(), and render() frees the voice once its envelope is idle.
struct Voice
{
    // What the pool knows about the voice.
    int note = -1;
    int channel = 0;
    std::uint32_t startOrder = 0;
    bool keyDown = false;
    bool sustainHeld = false;
    bool sostenutoHeld = false;
    double sampleRate = 0.0;

    // The note.
    Envelope envelope;
    Ramp brightness;
    Ramp ensemble;
    // Phases count in cycles from 0 up to 1, not in radians.
    std::array<double, players> phase{};
    // Gain of each harmonic per player, kept from setBend() so that the exponentials are not
    // computed for each sample.
    std::array<std::array<double, harmonics>, players> weight{};
    double noteHz = 440.0;
    double bend = 1.0;
    double vibrato = 0.0;
    std::int64_t elapsed = 0;
    float velocity = 0.0f;

    bool active() const { return note >= 0; }
    // True for a voice that sounds with no key or pedal holding it, so usually one in its release
    // tail.
    bool releasedByPlayer() const { return active() && !(keyDown || sostenutoHeld || sustainHeld); }

    // Channel 0 keeps a free voice out of the per-channel loops, whose channels start at 1. The
    // key and pedal flags stay as they were until noteOn() sets them again.
    void free()
    {
        note = -1;
        channel = 0;
    }

    void setEnvelope (const Controls& c) { envelope.set (c.attackMs * 0.001f, 0.12f, 0.82f, c.releaseMs * 0.001f); }

    // The divisor 49152 is 6 * 8192, so the wheel spans two semitones each way: position 0 gives
    // 2^(-1/6), about 0.891, and 8192 gives 1.
    void setBend (int wheel)
    {
        bend = std::pow (2.0, (double)(wheel - 8192) / 49152.0);
        for (int j = 0; j < players; ++j)
        {
            for (int h = 1; h <= harmonics; ++h)
            {
                const double f = bend * noteHz * detune[(size_t)j] * (double)h;
                const double x = (f - 1500.0) / 1100.0;
                // A bell-shaped boost centred on 1500 Hz: a harmonic there gets 2.5, one at 2600
                // Hz about 1.55, and distant ones about 1. Vibrato and scoop are left out of f, so
                // the weights change just with the note and the wheel.
                weight[(size_t)j][(size_t)h - 1] = 1.0 + 1.5 * std::exp (-(x * x));
            }
        }
    }

    // Order matters: noteHz precedes setBend(), which reads it, and the envelope gets its sample
    // rate and is cleared before its rates are set and it starts. The ramps jump, so a new note
    // does not glide from the last note's settings.
    void start (int midiNote, float vel, int wheel, const Controls& c)
    {
        noteHz = 440.0 * std::pow (2.0, (double)(midiNote - 69) / 12.0);
        velocity = vel;
        phase = startPhase;
        envelope.sampleRate = sampleRate;
        vibrato = 0.0;
        elapsed = 0;
        envelope.clear();
        setEnvelope (c);
        envelope.start();
        setBend (wheel);
        brightness.setLength (sampleRate, 0.025);
        brightness.jump (c.brightness);
        ensemble.setLength (sampleRate, 0.04);
        ensemble.jump (c.ensemble);
    }

    // Without a tail the voice is free at once. With one it stays active, even for a release time
    // of zero, until render() meets the idle envelope. The release control is read here, so a
    // change made during the note counts.
    void stop (bool tailOff, const Controls& c)
    {
        if (!tailOff)
        {
            envelope.clear();
            free();
            return;
        }
        setEnvelope (c);
        envelope.release();
    }

    // Adds to the output, so the caller must clear it beforehand. One channel gets a mono mix;
    // with more, the first two get left and right and the others nothing.
    void render (float* const* out, int numChannels, int start, int count, const Controls& c)
    {
        if (!active())
            return;

        brightness.moveTo (c.brightness);
        ensemble.moveTo (c.ensemble);

        if (count <= 0)
            return;

        const double sr = sampleRate;

        for (int i = 0; i < count; ++i)
        {
            const float env = envelope.next();
            const float b = brightness.next();
            const float e = ensemble.next();

            const double n = (double)elapsed;
            // The pitch starts 0.4% low and closes in with a time constant of 25 ms, while the
            // vibrato depth grows from 0 to 0.2% over the first 0.3 s.
            const double scoop = std::exp (-n / (0.025 * sr));
            const double depth = 0.002 * clamp01 (n / (0.3 * sr));
            // The envelope widens the spectrum as well as the volume, so the tone darkens as it
            // fades.
            const double k = (4800.0 * (double)b + 1800.0) * (double)env;

            float left = 0.0f;
            float right = 0.0f;

            for (int j = 0; j < players; ++j)
            {
                const auto p = (size_t)j;
                const double f =
                    bend * noteHz * detune[p] * (1.0 + depth * std::sin (vibrato + vibratoOffset[p]) - 0.004 * scoop);
                // Harmonic h is scaled by v to the power h. At 440 Hz, brightness 0.5, velocity 1
                // and full envelope, v is exp(-440 / 5100), about 0.917; with the envelope near 0
                // it drops to about 0.613.
                const double v = std::exp (-f / ((0.5 * (double)velocity + 0.5) * k + 900.0));
                const double theta = twoPi * phase[p];
                const double s1 = std::sin (theta);
                const double c1 = std::cos (theta);

                double sinH = s1;
                double cosH = c1;
                double vH = v;
                float sum = 0.0f;

                for (int h = 1; h <= harmonics; ++h)
                {
                    // Full gain up to 0.40 of the sample rate and none from 0.48 on: at 48000 Hz
                    // that is 19200 and 23040 Hz. Harmonics thus fade out before half the sample
                    // rate, above which they would alias.
                    const double taper = clamp01 ((0.48 * sr - (double)h * f) / (0.08 * sr));
                    const double term = vH * weight[p][(size_t)h - 1] * taper / (double)h * sinH;
                    // Each term is rounded to float before it is added; summing in double would
                    // change the sample values.
                    sum = sum + (float)term;

                    // The angle-addition formulas give the next harmonic's sine and cosine without
                    // further calls. Both need the old pair, hence the temporaries, and the fresh
                    // start for each sample keeps rounding errors from building up.
                    const double sinNext = sinH * c1 + cosH * s1;
                    const double cosNext = cosH * c1 - sinH * s1;
                    sinH = sinNext;
                    cosH = cosNext;
                    vH = vH * v;
                }

                const double x = phase[p] + f / sr;
                phase[p] = x - std::floor (x);

                // At ensemble 0 the first player is heard alone, but the others' phases keep
                // running, so they can fade in at any time.
                const float g = j == 0 ? 1.0f : 0.55f * e;
                const float y = g * sum;
                left = left + y * panLeft[p];
                right = right + y * panRight[p];
            }

            // The divisor makes up for the added players: at ensemble 1 their gains sum to 2.1 and
            // are divided by 1.65.
            const float gain = env * 0.28f * velocity / (1.0f + 0.65f * e);
            const int index = start + i;

            if (numChannels == 1)
            {
                out[0][index] += (left + right) * 0.7071f * gain;
            }
            else
            {
                out[0][index] += gain * left;
                out[1][index] += gain * right;
            }

            // The constant is 2 pi * 5.2, a vibrato of 5.2 Hz.
            vibrato = vibrato + 32.67256359733385 / sr;
            if (vibrato >= twoPi)
                vibrato = vibrato - twoPi;

            ++elapsed;

            // Tested after the sample is written; the rest of the stretch needs nothing more from
            // a voice that has ended.
            if (envelope.stage == Envelope::Stage::idle)
            {
                free();
                return;
            }
        }
    }
};

// Decibels to gain, so -20 gives 0.1; -100 and below count as silence.
float gainForLevel (float db)
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}
} // namespace

// Twelve voices with the framework pool's allocation, stealing, pedal and pitch-wheel rules.
struct Renderer::Pool
{
    std::array<Voice, voiceCount> voices;
    // Wheel positions are indexed by channel - 1 and pedals by channel itself, so channels must
    // lie in 1 to 16.
    std::array<int, 16> lastWheel{};
    std::array<bool, 17> sustainDown{};
    std::uint32_t startCounter = 0;
    double sampleRate = 0.0;

    Pool() { lastWheel.fill (8192); }

    // Notes end without a tail when the rate changes, since their envelope rates and ramp lengths
    // were worked out for the old one.
    void setSampleRate (double rate, const Controls& c)
    {
        if (rate == sampleRate)
            return;
        allNotesOff (0, false, c);
        sampleRate = rate;
        for (auto& v : voices)
            v.sampleRate = rate;
    }

    // A channel of 0 or less means all channels.
    void allNotesOff (int channel, bool tailOff, const Controls& c)
    {
        for (auto& v : voices)
            if (channel <= 0 || v.channel == channel)
                v.stop (tailOff, c);
        // Clears the pedal memory of every channel, even when the call names one.
        sustainDown.fill (false);
    }

    // Called when no voice is free. The preference is the oldest voice on the same note, then the
    // oldest one released, then the oldest with its key up, then the oldest of the rest.
    Voice* stealVoice (int note)
    {
        std::array<Voice*, voiceCount> byAge{};
        for (size_t i = 0; i < voices.size(); ++i)
            byAge[i] = &voices[i];
        std::stable_sort (
            byAge.begin(), byAge.end(), [] (const Voice* a, const Voice* b) { return a->startOrder < b->startOrder; });

        // The lowest and highest notes still held are spared by the searches after the same-note
        // one, as the outer notes of a chord. If a single note is held, it counts as the lowest.
        Voice* low = nullptr;
        Voice* top = nullptr;
        for (auto& v : voices)
        {
            if (v.releasedByPlayer())
                continue;
            if (low == nullptr || v.note < low->note)
                low = &v;
            if (top == nullptr || v.note > top->note)
                top = &v;
        }
        if (top == low)
            top = nullptr;

        for (auto* v : byAge)
            if (v->note == note)
                return v;
        for (auto* v : byAge)
            if (v != low && v != top && v->releasedByPlayer())
                return v;
        for (auto* v : byAge)
            if (v != low && v != top && !v->keyDown)
                return v;
        for (auto* v : byAge)
            if (v != low && v != top)
                return v;
        return top != nullptr ? top : low;
    }

    // A voice already on this note and channel goes into its release and rings on while the new
    // note takes another voice.
    void noteOn (int channel, int note, float velocity, const Controls& c)
    {
        for (auto& v : voices)
            if (v.note == note && v.channel == channel)
                v.stop (true, c);

        Voice* voice = nullptr;
        for (auto& v : voices)
        {
            if (!v.active())
            {
                voice = &v;
                break;
            }
        }
        if (voice == nullptr)
            voice = stealVoice (note);

        // A stolen voice is cut off without a tail, because its state is about to be overwritten.
        if (voice->active())
            voice->stop (false, c);

        voice->note = note;
        voice->channel = channel;
        voice->startOrder = ++startCounter;
        voice->keyDown = true;
        voice->sostenutoHeld = false;
        // A note struck while the pedal is down is held by it from the start.
        voice->sustainHeld = sustainDown[(size_t)channel];
        voice->start (note, velocity, lastWheel[(size_t)channel - 1], c);
    }

    // A voice held by a pedal just loses its key here; the pedal's release stops it later. One
    // still in its tail matches too and starts its release time again.
    void noteOff (int channel, int note, const Controls& c)
    {
        for (auto& v : voices)
        {
            if (v.note == note && v.channel == channel)
            {
                v.keyDown = false;
                if (!(v.sustainHeld || v.sostenutoHeld))
                    v.stop (true, c);
            }
        }
    }

    // Pressing the pedal holds notes whose keys are down, not those already let go. Lifting it
    // stops the channel's voices that neither a key nor the sostenuto pedal holds.
    void sustainPedal (int channel, bool down, const Controls& c)
    {
        if (down)
        {
            sustainDown[(size_t)channel] = true;
            for (auto& v : voices)
                if (v.channel == channel && v.keyDown)
                    v.sustainHeld = true;
            return;
        }

        for (auto& v : voices)
        {
            if (v.channel == channel)
            {
                v.sustainHeld = false;
                if (!(v.keyDown || v.sostenutoHeld))
                    v.stop (true, c);
            }
        }
        sustainDown[(size_t)channel] = false;
    }

    // Pressing marks the channel's sounding voices, and later notes stay unmarked. Lifting
    // releases the marked voices, whether or not their keys are down.
    void sostenutoPedal (int channel, bool down, const Controls& c)
    {
        for (auto& v : voices)
        {
            if (v.channel != channel)
                continue;
            if (down)
                v.sostenutoHeld = true;
            else if (v.sostenutoHeld)
                v.stop (true, c);
        }
    }

    void handle (const Event& event, const Controls& c)
    {
        const int ch = event.channel;
        switch (event.kind)
        {
        case Event::Kind::noteOn:
            // A note-on with velocity 0 is a note-off, as MIDI defines it.
            if (event.value > 0)
                noteOn (ch, event.number, (float)event.value * (1.0f / 127.0f), c);
            else
                noteOff (ch, event.number, c);
            break;
        case Event::Kind::noteOff:
            noteOff (ch, event.number, c);
            break;
        case Event::Kind::pitchWheel:
            // Stored as well as applied, so that notes started later on the channel begin at the
            // present bend.
            lastWheel[(size_t)ch - 1] = event.number;
            for (auto& v : voices)
                if (v.channel == ch)
                    v.setBend (event.number);
            break;
        case Event::Kind::controller:
            // MIDI controller numbers: 120 silences at once, 123 releases with tails, 64 is
            // sustain and 66 sostenuto, both pedals being down from 64 up.
            if (event.number == 120)
                allNotesOff (ch, false, c);
            else if (event.number == 123)
                allNotesOff (ch, true, c);
            else if (event.number == 64)
                sustainPedal (ch, event.value >= 64, c);
            else if (event.number == 66)
                sostenutoPedal (ch, event.value >= 64, c);
            break;
        // processBlock applies control changes itself and does not pass them on.
        case Event::Kind::control:
            break;
        }
    }

    void renderVoices (float* const* out, int numChannels, int start, int count, const Controls& c)
    {
        for (auto& v : voices)
            v.render (out, numChannels, start, count, c);
    }

    // Splits the block at its events; after the first stretch, stretches are at least 32
    // samples long and events that fall closer are handled early.
    void process (
        float* const* out, int numChannels, int numSamples, const std::vector<const Event*>& midi, const Controls& c)
    {
        // Example with 128 samples and events at 0, 10, 20 and 60: the first is handled at once,
        // 10 samples are rendered, and the second follows. The third is 10 samples away, under 32,
        // so it also acts at sample 10. Then come 50 samples, the fourth event and the last 68
        // samples.
        constexpr int minimumStretch = 32;
        int start = 0;
        int remaining = numSamples;
        bool first = true;
        size_t next = 0;

        for (; remaining > 0; ++next)
        {
            if (next == midi.size())
            {
                renderVoices (out, numChannels, start, remaining, c);
                return;
            }

            const int untilEvent = (int)midi[next]->time - start;
            // An event at or past the block's end takes effect after the last sample. The index is
            // stepped by hand because break skips the loop's own step.
            if (untilEvent >= remaining)
            {
                renderVoices (out, numChannels, start, remaining, c);
                handle (*midi[next], c);
                ++next;
                break;
            }

            if (untilEvent < (first ? 1 : minimumStretch))
            {
                handle (*midi[next], c);
                continue;
            }

            first = false;
            renderVoices (out, numChannels, start, untilEvent, c);
            handle (*midi[next], c);
            start += untilEvent;
            remaining -= untilEvent;
        }

        // Late events, and those of a block with no samples, still change the pool's state for the
        // next block.
        for (; next < midi.size(); ++next)
            handle (*midi[next], c);
    }
};

namespace
{
Event channelEvent (std::int64_t time, Event::Kind kind, int channel, int number, int value)
{
    Event e;
    e.time = time;
    e.kind = kind;
    e.channel = channel;
    e.number = number;
    e.value = value;
    return e;
}
} // namespace

Event Event::noteOn (std::int64_t time, int channel, int note, int velocity)
{
    return channelEvent (time, Kind::noteOn, channel, note, velocity);
}

Event Event::noteOff (std::int64_t time, int channel, int note)
{
    return channelEvent (time, Kind::noteOff, channel, note, 0);
}

Event Event::pitchWheel (std::int64_t time, int channel, int position)
{
    return channelEvent (time, Kind::pitchWheel, channel, position, 0);
}

Event Event::controller (std::int64_t time, int channel, int number, int value)
{
    return channelEvent (time, Kind::controller, channel, number, value);
}

Event Event::setControl (std::int64_t time, Control control, float value)
{
    Event e;
    e.time = time;
    e.kind = Kind::control;
    e.control = control;
    e.controlValue = value;
    return e;
}

Renderer::Renderer (double rate, const Controls& initial) : pool (std::make_unique<Pool>()), controls (initial)
{
    prepare (rate);
}

Renderer::~Renderer() = default;

void Renderer::setControl (Control control, float value)
{
    switch (control)
    {
    case Control::brightness:
        controls.brightness = value;
        break;
    case Control::attack:
        controls.attackMs = value;
        break;
    case Control::release:
        controls.releaseMs = value;
        break;
    case Control::level:
        controls.levelDb = value;
        break;
    case Control::ensemble:
        controls.ensemble = value;
        break;
    }
}

// Drops sounding notes and sets the level without a glide. The second allNotesOff is needed
// because setSampleRate returns early when the rate is unchanged.
void Renderer::prepare (double rate)
{
    sampleRate = rate;
    pool->setSampleRate (rate, controls);
    levelRampSteps = (int)std::floor (0.02 * rate);
    levelCurrent = levelTarget = gainForLevel (controls.levelDb);
    levelCountdown = 0;
    pool->allNotesOff (0, false, controls);
}

// Ends notes and lifts the sustain pedals; wheel positions, controls and a level glide under way
// carry on.
void Renderer::reset()
{
    pool->allNotesOff (0, false, controls);
}

int Renderer::activeVoiceCount() const
{
    return (int)std::count_if (pool->voices.begin(), pool->voices.end(), [] (const Voice& v) { return v.active(); });
}

// Event times count from the start of this block. Control changes act on the whole block whatever
// their time, and the last one in the vector wins for each control.
void Renderer::processBlock (float* const* channels, int numChannels, int numSamples, const std::vector<Event>& events)
{
    std::vector<const Event*> midi;
    for (const auto& e : events)
    {
        if (e.kind == Event::Kind::control)
            setControl (e.control, e.controlValue);
        else
            midi.push_back (&e);
    }
    // The pool needs times in order; a stable sort keeps events at the same time in the order
    // given.
    std::stable_sort (midi.begin(), midi.end(), [] (const Event* a, const Event* b) { return a->time < b->time; });

    for (int ch = 0; ch < numChannels; ++ch)
        std::fill (channels[ch], channels[ch] + numSamples, 0.0f);

    // With no channels there is nothing to render into, but notes and pedals must still be
    // followed.
    if (numChannels > 0)
        pool->process (channels, numChannels, numSamples, midi, controls);
    else
        for (const auto* e : midi)
            pool->handle (*e, controls);

    // Level stage: the gain glides linearly to the level read once per block, then tanh.
    const float target = gainForLevel (controls.levelDb);
    if (target != levelTarget)
    {
        // A new target in mid-glide starts from the gain reached so far, so the level does not
        // jump.
        if (levelRampSteps <= 0)
        {
            levelCurrent = levelTarget = target;
            levelCountdown = 0;
        }
        else
        {
            levelTarget = target;
            levelCountdown = levelRampSteps;
            levelStep = (levelTarget - levelCurrent) / (float)levelCountdown;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float g = levelTarget;
        if (levelCountdown > 0)
        {
            --levelCountdown;
            levelCurrent = levelCountdown > 0 ? levelCurrent + levelStep : levelTarget;
            g = levelCurrent;
        }

        // The channels share one gain per sample, and tanh keeps the result within -1 to 1.
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = std::tanh (g * channels[ch][i]);
    }
}

// Needs a block size above 0, or the loop would not advance. The block size shapes the sound too:
// control changes act from the start of their block, and the pool splits each block afresh.
std::vector<std::vector<float>> render (const RenderSettings& settings, const std::vector<Event>& events)
{
    std::vector<const Event*> sorted;
    for (const auto& e : events)
        sorted.push_back (&e);
    std::stable_sort (sorted.begin(), sorted.end(), [] (const Event* a, const Event* b) { return a->time < b->time; });

    Renderer renderer (settings.sampleRate, settings.controls);
    std::vector<std::vector<float>> out ((size_t)settings.numChannels,
                                         std::vector<float> ((size_t)settings.numSamples));
    std::vector<float> scratch ((size_t)settings.numChannels * (size_t)settings.blockSize);
    std::vector<float*> pointers ((size_t)settings.numChannels);
    std::vector<Event> blockEvents;
    size_t next = 0;

    for (std::int64_t blockStart = 0; blockStart < settings.numSamples; blockStart += settings.blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488.
        const int n = (int)std::min<std::int64_t> (settings.blockSize, settings.numSamples - blockStart);
        blockEvents.clear();
        // Events at or after the end of the rendering are not picked up.
        while (next < sorted.size() && sorted[next]->time < blockStart + n)
        {
            Event e = *sorted[next++];
            // An event at 600 with blocks of 512 becomes 88 in the second block; a negative time
            // becomes 0.
            e.time = std::max<std::int64_t> (0, e.time - blockStart);
            blockEvents.push_back (e);
        }

        for (size_t ch = 0; ch < pointers.size(); ++ch)
            pointers[ch] = scratch.data() + ch * (size_t)settings.blockSize;

        renderer.processBlock (pointers.data(), settings.numChannels, n, blockEvents);

        for (size_t ch = 0; ch < pointers.size(); ++ch)
            std::copy (pointers[ch], pointers[ch] + n, out[ch].begin() + blockStart);
    }
    return out;
}
} // namespace tromvale::reference
