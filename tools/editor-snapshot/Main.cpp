// tromvale-editor-snapshot: draws the instrument's editor, child controls included, at the
// default parameter values and writes it as a PNG file. Needs no display.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

// Creates a new processor that the caller owns; main puts it straight into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char** argv)
{
    // Starts JUCE's message manager, which the editor's components need, and has to outlive them.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String argument = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    // Too many arguments is an error, reported on stderr with exit code 2; a request for help goes
    // to stdout with 0.
    if (argc > 2 || argument == "--help" || argument == "-h")
    {
        (argc > 2 ? std::cerr : std::cout)
            << "usage: tromvale-editor-snapshot [output.png]\n"
               "Writes a picture of the editor (default: " TROMVALE_SNAPSHOT_DEFAULT_PATH ").\n";
        return argc > 2 ? 2 : 0;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (
        argument.isEmpty() ? juce::String (TROMVALE_SNAPSHOT_DEFAULT_PATH) : argument);

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, 512);

    // Declared outside the block so the picture survives the editor, which must be destroyed
    // before its processor.
    juce::Image picture;
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        editor->setVisible (true);
        picture = editor->createComponentSnapshot (editor->getLocalBounds());
    }

    juce::MemoryOutputStream png;
    // The PNG is encoded in memory first, so a failed encoding stops here and leaves an existing
    // output file untouched.
    if (!juce::PNGImageFormat().writeImageToStream (picture, png) || !output.getParentDirectory().createDirectory() ||
        !output.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "tromvale-editor-snapshot: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return 0;
}
