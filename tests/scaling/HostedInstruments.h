#pragma once

// The instances that the renderer's rows go through, each loaded at its first use and prepared as
// tromvale-render prepares it (a stereo output, rendering offline), and released when the tests
// end, while JUCE is still running (tests/support/TestMain.cpp).

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace tromvale::test::scaling
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

inline std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>>& loadedInstruments()
{
    static std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> instruments;
    return instruments;
}

class ReleasesTheInstruments : public ::testing::Environment
{
public:
    void TearDown() override { loadedInstruments().clear(); }
};

[[maybe_unused]] inline const auto* const releasesTheInstruments =
    ::testing::AddGlobalTestEnvironment (new ReleasesTheInstruments);

// The instance of the VST3 module or LV2 bundle at path.
inline juce::AudioPluginInstance& hostedInstrument (const juce::File& path)
{
    auto& loaded = loadedInstruments()[path.getFullPathName()];

    if (loaded == nullptr)
    {
        juce::String error;
        auto instance = tromvale::host::loadInstrument (path, sampleRate, blockSize, error);
        if (instance == nullptr)
            throw std::runtime_error (error.toStdString());

        instance->releaseResources();
        auto layout = instance->getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance->setBusesLayout (layout));
        instance->setNonRealtime (true);
        instance->prepareToPlay (sampleRate, blockSize);
        loaded = std::move (instance);
    }

    return *loaded;
}
} // namespace tromvale::test::scaling
