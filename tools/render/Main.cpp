// tromvale-render: renders MIDI through a VST3 or LV2 instrument to a WAV file. See --help.
#include "Renderer.h"

#include <iostream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>
#endif

namespace
{
// The arguments without the program's name. Windows hands main its arguments in the ANSI code
// page, which cannot spell every file name: there they are read as the system keeps them, in
// UTF-16.
juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray args;
#ifdef _WIN32
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count); wide != nullptr)
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));
        LocalFree (wide);
        return args;
    }
#endif
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    return tromvale::render::runCommandLine (arguments (argc, argv), std::cout, std::cerr);
}
