#include "ParameterIds.h"
#include "SavedState.h"
#include "SettingsFile.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace tromvale;
using namespace tromvale::test;

namespace
{
// A settings file that holds the plug-in's state, as the standalone holder saves it.
std::string settingsFileHolding (const juce::MemoryBlock& state)
{
    settings::Reading file;
    file.values.emplace_back (settings::pluginStateKey, state.toBase64Encoding());
    return settings::write (file).toStdString();
}

bool readerKeeps (const juce::MemoryBlock& state)
{
    const auto text = settingsFileHolding (state);
    const auto reading = settings::read (text.data(), text.size());
    return !reading.damaged() && reading.values.size() == 1;
}

// Whether a fresh processor takes the state's level instead of keeping its own.
bool processorRestores (const juce::MemoryBlock& state, float level)
{
    auto processor = createInstrument();
    restoreState (*processor, state);
    return valueOf (*processor, ids::level) == level;
}
} // namespace

// The settings reader keeps the plug-in's state exactly when the processor restores it: both go by
// the state's root, ids::stateType, and by nothing that names the product. A state the reader
// refused would be set aside as damage; one it kept but the processor refused would be replaced by
// the defaults at the next save.
TEST (SettingsFile, KeepsExactlyThePluginStatesTheProcessorRestores)
{
    const juce::String root (ids::stateType);
    const struct
    {
        juce::String root;
        bool restored;
    } rows[] = {
        {root, true},
        {root.toUpperCase(), true}, // letter case aside, as both read it
        {root + "X", false},
        {root.dropLastCharacters (1), false},
        {root + "State", false},
        {"PROPERTIES", false},
    };

    for (const auto& row : rows)
    {
        const auto state = blockAround ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + row.root + "><PARAM id=\"" +
                                        ids::level + "\" value=\"-3.5\"/></" + row.root + ">");

        EXPECT_EQ (processorRestores (state, -3.5f), row.restored) << row.root;
        EXPECT_EQ (readerKeeps (state), row.restored) << row.root;
    }

    // And what the processor writes, under its root.
    auto processor = createInstrument();
    setValue (*processor, ids::level, -7.0f);
    const auto written = saveState (*processor);

    EXPECT_EQ (readStateXml (written.getData(), (int)written.getSize())->getTagName(), root);
    EXPECT_TRUE (processorRestores (written, -7.0f));
    EXPECT_TRUE (readerKeeps (written));
}
