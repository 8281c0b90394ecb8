#pragma once

#include <juce_core/juce_core.h>

// The panel's colours, which the editor paints and the standalone application's notices share.
namespace tromvale::palette
{
constexpr juce::uint32 background = 0xff18282b;
constexpr juce::uint32 cream = 0xffffdea2;
constexpr juce::uint32 brass = 0xffd6a650;
constexpr juce::uint32 knobFill = 0xffffc96c;
} // namespace tromvale::palette
