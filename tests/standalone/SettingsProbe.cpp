// The tests' look into the standalone application's settings file, with the application's own
// reader and the plug-in's own state reader:
//   tromvale-settings-probe read FILE     "undamaged" or "damaged: PROBLEM", then one line
//                                         "ID VALUE" per parameter of the plug-in's state
//   tromvale-settings-probe encode FILE   the file's bytes in the framework's text form of a
//                                         block (as the settings file holds the plug-in's state)
#include "SavedState.h"
#include "SettingsFile.h"

#include <iostream>

namespace
{
int readSettings (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes))
    {
        std::cout << "damaged: the file cannot be read\n";
        return 0;
    }

    const auto reading = tromvale::settings::read (bytes.getData(), bytes.getSize());
    std::cout << (reading.damaged() ? "damaged: " + reading.problems.joinIntoString ("; ") : juce::String ("undamaged"))
              << "\n";

    for (const auto& [name, value] : reading.values)
    {
        if (name != tromvale::settings::pluginStateKey)
            continue;

        juce::MemoryBlock block;
        block.fromBase64Encoding (value);

        if (const auto xml = tromvale::readStateXml (block.getData(), (int)block.getSize()))
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                std::cout << child->getStringAttribute ("id") << " " << child->getStringAttribute ("value") << "\n";
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc == 3 ? argv[1] : "";
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argc == 3 ? argv[2] : "");

    if (mode == "read")
        return readSettings (file);

    juce::MemoryBlock bytes;

    if (mode == "encode" && file.loadFileAsData (bytes))
    {
        std::cout << bytes.toBase64Encoding() << "\n";
        return 0;
    }

    std::cerr << "usage: tromvale-settings-probe read|encode FILE\n";
    return 2;
}
