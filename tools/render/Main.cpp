// tromvale-render: renders MIDI through a VST3 or LV2 instrument to a WAV file. See --help.
#include "Renderer.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return tromvale::render::runCommandLine (args, std::cout, std::cerr);
}
