// Writes the demo fanfare as a Standard MIDI File: tromvale-make-demo-midi assets/demo-fanfare.mid
#include "DemoPhrase.h"

#include <iostream>

// Builds the whole MIDI file in memory and touches the target only once that has worked, so a
// failed build leaves an existing file alone. Exits with 2 for a wrong argument count, 1 for a
// failure.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tromvale-make-demo-midi OUT.mid\n";
        return 2;
    }

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::MemoryOutputStream data;

    if (!tromvale::render::makeDemoFanfare().writeTo (data, 1) ||
        !target.replaceWithData (data.getData(), data.getDataSize()))
    {
        std::cerr << "tromvale-make-demo-midi: cannot write " << target.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
