#pragma once

#include <juce_core/juce_core.h>

namespace tromvale::crosscheck
{
// Given on the test program's command line (--module=PATH --reference=PATH).
juce::File modulePath();
juce::File referenceRender();
} // namespace tromvale::crosscheck
