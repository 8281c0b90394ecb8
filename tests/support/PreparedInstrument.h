#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace tromvale::test
{
// The instrument at path, loaded as a host loads it and prepared to play; null, with a failed
// expectation that says why, if it cannot be loaded.
inline std::unique_ptr<juce::AudioPluginInstance>
loadPrepared (const juce::File& path, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = host::loadInstrument (path, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;

    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}
} // namespace tromvale::test
