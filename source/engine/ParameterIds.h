#pragma once

#include <array>
#include <cstddef>

namespace tromvale::ids
{
// The parameter IDs, in the order of the host's parameter list. They are also the "id"
// attributes of the saved state, so they never change. "brightness" is the ID of the knob
// labelled "Brilliance": the instrument's design names the control so, and saved states hold
// the ID.
inline constexpr const char* brightness = "brightness";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* level = "level";
inline constexpr const char* ensemble = "ensemble";

// The saved state's root element. Like the IDs it never changes, whatever the product is called.
inline constexpr const char* stateType = "Tromvale";
} // namespace tromvale::ids

namespace tromvale::parameters
{
// A continuous parameter's range as the framework's NormalisableRange takes it: the values from
// start to end in steps of interval, mapped to 0..1 with the skew (below 1, the low end gets
// more of the travel).
struct Range
{
    float start;
    float end;
    float interval;
    float skew;
};

struct Continuous
{
    const char* id;
    const char* label; // the host's name for it and the editor's caption, unit included
    const char* unit;  // the unit in the label's parentheses ("" for none), which screen readers
                       // read after the host's text for the value
    Range range;
    float defaultValue;
};

struct Switch
{
    const char* id;
    const char* label;
    bool defaultValue;
};

// The parameters: the processor makes them from these rows, the editor lays out a knob for each
// continuous one and a toggle for the switch, in this order.
inline constexpr Continuous brightness{ids::brightness, "Brilliance", "", {0.0f, 1.0f, 0.01f, 1.0f}, 0.6f};
inline constexpr Continuous attack{ids::attack, "Attack (ms)", "ms", {5.0f, 180.0f, 1.0f, 0.5f}, 24.0f};
inline constexpr Continuous release{ids::release, "Release (ms)", "ms", {30.0f, 800.0f, 1.0f, 0.5f}, 150.0f};
inline constexpr Continuous level{ids::level, "Level (dB)", "dB", {-36.0f, 0.0f, 0.01f, 1.0f}, -12.0f};
inline constexpr Switch ensemble{ids::ensemble, "Trumpet ensemble", false};

inline constexpr std::array<Continuous, 4> knobs{brightness, attack, release, level};

// Every parameter's ID in the host's order: the knobs', then the switch's.
inline constexpr auto allIds = []
{
    std::array<const char*, knobs.size() + 1> all{};
    for (std::size_t i = 0; i < knobs.size(); ++i)
        all[i] = knobs[i].id;
    all[knobs.size()] = ensemble.id;
    return all;
}();

// A released note falls silent within the release time, so the instrument's tail is the
// release at its longest.
inline constexpr double longestReleaseSeconds = static_cast<double> (release.range.end) / 1000.0;
} // namespace tromvale::parameters
