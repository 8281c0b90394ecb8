#pragma once

// A plain, independent renderer of the instrument's sound, written straight from its formulas
// with the C++ standard library only: voice pool, envelope, smoothers, oscillator bank, level
// stage and soft clip. It shares no code with the plug-in, so that the plug-in (and any faster
// rendering it grows) can be compared with it sample by sample. Its constants and formulas (the
// detuning, the resonance, the parameters' defaults) are therefore its own copies, written from
// the instrument's description, and stay so: taking them from the engine would make the
// comparison check the engine against itself.

#include <cstdint>
#include <memory>
#include <vector>

namespace tromvale::reference
{
// The five parameters in their own units, as the processor reads them.
struct Controls
{
    float brightness = 0.6f; // 0 to 1
    float attackMs = 24.0f;
    float releaseMs = 150.0f;
    float levelDb = -12.0f;
    float ensemble = 0.0f; // 0 or 1
};

enum class Control
{
    brightness,
    attack,
    release,
    level,
    ensemble
};

struct Event
{
    enum class Kind
    {
        noteOn,     // number = note, value = velocity 0..127 (0 acts as a note off)
        noteOff,    // number = note
        pitchWheel, // number = wheel position 0..16383
        controller, // number = controller, value = 0..127 (64 sustain, 66 sostenuto, 120, 123)
        control     // a parameter change: control, controlValue
    };

    // Sample position. For Renderer::processBlock it counts from the start of the block; for
    // render() it counts from the start of the whole render.
    std::int64_t time = 0;
    Kind kind = Kind::noteOn;
    int channel = 1; // 1 to 16
    int number = 0;
    int value = 0;
    Control control = Control::brightness;
    float controlValue = 0.0f;

    static Event noteOn (std::int64_t time, int channel, int note, int velocity);
    static Event noteOff (std::int64_t time, int channel, int note);
    static Event pitchWheel (std::int64_t time, int channel, int position);
    static Event controller (std::int64_t time, int channel, int number, int value);
    static Event allSoundOff (std::int64_t time, int channel) { return controller (time, channel, 120, 0); }
    static Event allNotesOff (std::int64_t time, int channel) { return controller (time, channel, 123, 0); }
    // Parameter changes take effect between blocks: render() applies one before the block that
    // contains its time.
    static Event setControl (std::int64_t time, Control control, float value);
};

// Streaming renderer with the processor's calling pattern. Construction plays the part of the
// processor's construction followed by prepareToPlay at the given rate.
class Renderer
{
public:
    explicit Renderer (double sampleRate, const Controls& initial = {});
    ~Renderer();
    Renderer (const Renderer&) = delete;
    Renderer& operator= (const Renderer&) = delete;

    // Parameter values take effect as the processor would see them from now on.
    void setControl (Control control, float value);
    const Controls& getControls() const { return controls; }

    // Like the processor's prepareToPlay (new rate, level without ramp, all notes cut) and reset.
    void prepare (double sampleRate);
    void reset();

    // Renders one block into channels[0 .. numChannels - 1], overwriting them. Events of kind
    // control are applied before anything else; the MIDI events are handled at their time
    // (relative to the block, in order of time, ties in the given order).
    void processBlock (float* const* channels, int numChannels, int numSamples, const std::vector<Event>& events);

    // Number of voices holding a note (sounding or releasing).
    int activeVoiceCount() const;

private:
    struct Pool;
    std::unique_ptr<Pool> pool;
    Controls controls;
    double sampleRate = 0.0;
    // Output level smoother (linear, ramp of floor(0.02 sr) steps).
    float levelCurrent = 0.0f;
    float levelTarget = 0.0f;
    float levelStep = 0.0f;
    int levelCountdown = 0;
    int levelRampSteps = 0;
};

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    std::int64_t numSamples = 0;
    Controls controls;
};

// Renders a whole list of events (times from the start of the render, any order) in blocks of
// settings.blockSize; the result holds numChannels channels of numSamples samples.
std::vector<std::vector<float>> render (const RenderSettings& settings, const std::vector<Event>& events);
} // namespace tromvale::reference
