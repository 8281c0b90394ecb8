#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace tromvale::render
{
enum class SampleFormat
{
    float32,
    pcm24
};

// What one run of the renderer is asked to do. Empty files mean "not given".
struct Options
{
    juce::File plugin;
    juce::File midi;
    juce::File output;
    juce::File picture;
    juce::File stateIn;
    juce::File stateOut;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<double> tailSeconds; // unset: the module's own tail
    SampleFormat format = SampleFormat::float32;
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    bool help = false;
};

inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 384000.0;
inline constexpr int maxBlockSize = 8192;

// Reads the command line (without the program name). Relative paths are resolved against the
// current directory. On failure returns nothing and sets error to one line.
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error);

juce::String usage();
} // namespace tromvale::render
