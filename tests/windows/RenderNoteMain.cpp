#include "HostedPlugin.h"
#include "NoteRender.h"

#include <iostream>

// Renders the cross-check note through a VST3 module and writes it to a file:
//   tromvale-render-note MODULE OUTPUT
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tromvale-render-note MODULE OUTPUT\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = tromvale::host::loadInstrument (
        juce::File (argv[1]), tromvale::crosscheck::sampleRate, tromvale::crosscheck::blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    const auto audio = tromvale::crosscheck::renderNote (*plugin);
    plugin.reset();

    if (!tromvale::crosscheck::writeRender (audio, juce::File (argv[2])))
    {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
