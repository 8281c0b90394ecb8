#include "Options.h"

#include <cmath>

namespace tromvale::render
{
namespace
{
// Succeeds only if strtod consumes the whole text: "48000" passes, while "48k" stops at the k and
// fails. strtod also reads "inf" and "nan", and the isfinite test turns those away; a NaN would
// slip through the callers' range checks, since it compares false with both limits. result may be
// overwritten even when this returns false.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed != text)
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (result);
}

// Accepts digits only, so signs, spaces and decimal points fail. The limit of nine digits keeps
// the largest value, 999999999, within an int.
bool parseInteger (const juce::String& text, int& result)
{
    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    result = text.getIntValue();
    return true;
}

// An absolute path comes back as it is, because getChildFile joins only relative ones to the
// directory.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The Tromvale.vst3 installed with this program: beside it (the folder of the Linux tarball or the
// Windows zip), or else where the system's package puts it: on Windows the installer's common
// VST3 folder (C:\Program Files\Common Files\VST3, as JUCE's hosts name it), on Linux ../lib/vst3
// (a system install's /usr/bin and /usr/lib/vst3). A program run from its build tree has neither
// and takes the module of that build, by its path from the program's folder there.
juce::File defaultPlugin()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto beside = folder.getChildFile ("Tromvale.vst3");
#if JUCE_WINDOWS
    const auto system = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                            .getChildFile ("Common Files\\VST3\\Tromvale.vst3");
#else
    const auto system = folder.getSiblingFile ("lib/vst3/Tromvale.vst3");
#endif

    for (const auto& installed : {beside, system, folder.getChildFile (TROMVALE_RENDER_BUILT_VST3)})
        if (installed.isDirectory())
            return installed;

    return beside;
}
} // namespace

juce::String usage()
{
    return "Usage: tromvale-render [options]\n"
#if JUCE_WINDOWS
           "Renders MIDI through a VST3 instrument, hosted as a DAW hosts it, to a WAV file.\n"
           "\n"
           "  --plugin PATH      the VST3 module: a .vst3 folder, or the .vst3 file in its\n"
           "                     Contents\\x86_64-win (default: the Tromvale.vst3 beside this\n"
           "                     program, else C:\\Program Files\\Common Files\\VST3\\Tromvale.vst3).\n"
           "                     LV2 bundles are played by the Linux tromvale-render only\n"
#else
           "Renders MIDI through a VST3 or LV2 instrument, hosted as a DAW hosts it, to a WAV file.\n"
           "\n"
           "  --plugin PATH      the VST3 module, or an LV2 bundle (a folder that holds a manifest.ttl),\n"
           "                     played as named: other copies of an LV2 plug-in (the same URI) on\n"
           "                     the LV2 path, as in ~/.lv2 or /usr/lib/lv2, are not read\n"
           "                     (default: the Tromvale.vst3 installed with this program, or that\n"
           "                     of its build)\n"
#endif
           "  --midi FILE        a Standard MIDI File (default: the built-in demo fanfare)\n"
           "  -o OUT.wav         the WAV file to write (default: tromvale-render.wav)\n"
           "  --png OUT.png      also draw the result: waveform and spectrogram\n"
           "  --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
           "  --block N          block size, 1 to 8192 (default 512)\n"
           "  --channels 1|2     mono or stereo output (default 2)\n"
           "  --set ID=VALUE     set a parameter in its own units, e.g. --set level=-6 (repeatable)\n"
           "  --state-in FILE    load a saved state first (--set values apply after it): one that\n"
           "                     --state-out wrote, for a module or bundle of the same format; a VST3\n"
           "                     state only in that exact form, an LV2 state nested at most 64 deep\n"
           "                     with at most 32 prefixes and bases; at most 1 GiB\n"
           "  --state-out FILE   save the state after rendering\n"
           "  --tail SECONDS     render this long after the last event (default: the module's tail;\n"
           "                     LV2 has none to report, so until the sound has died away, at most 30 s)\n"
           "  --format F         float32 (default) or pcm24\n"
           "  --help             show this text\n"
           "\n"
           "All tracks of the MIDI file are merged, with its tempo map; every event plays at its own\n"
           "sample, in the file's order, alike through VST3 and LV2. A text or marker event\n"
           "\"set ID=VALUE\" changes a parameter at its time, before that time's notes. The WAV\n"
           "file (and the PNG and the state) appear only when the whole render has succeeded.\n";
}

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Options options;
    // These two defaults depend on where the program lives and where it was started, so they are
    // set here and not by the member initialisers of Options.
    options.plugin = defaultPlugin();
    options.output = fileFromArgument ("tromvale-render.wav");

    for (int i = 0; i < args.size(); ++i)
    {
        auto name = args[i];
        juce::String value;
        bool hasValue = false;

        // Only the first "=" separates name and value, so "--set=level=-6" gives the name "--set"
        // and the value "level=-6". Short options are not split: "-o=x.wav" stays whole and ends
        // as an unknown option.
        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        // Parsing goes on after the flag, so a bad argument later in the list still returns an
        // error.
        if (name == "--help" || name == "-h")
        {
            options.help = true;
            continue;
        }

        // Each name here needs a branch in the chain below. A name without one would have its
        // value consumed and then ignored.
        static const juce::StringArray withValue{"--plugin",
                                                 "--midi",
                                                 "-o",
                                                 "--png",
                                                 "--rate",
                                                 "--block",
                                                 "--channels",
                                                 "--set",
                                                 "--state-in",
                                                 "--state-out",
                                                 "--tail",
                                                 "--format"};

        if (!withValue.contains (name))
        {
            error = name.startsWith ("-") ? "unknown option: " + name : "unexpected argument: " + name;
            return {};
        }

        if (!hasValue)
        {
            if (i + 1 >= args.size())
            {
                error = "missing value for " + name;
                return {};
            }
            // Moving i on keeps the loop from reading the value as an option of its own. The value
            // may start with a dash, so "--tail -1" gets as far as the range check.
            value = args[++i];
        }

        // Catches both "--png=" and an empty argument after the name.
        if (value.isEmpty())
        {
            error = "empty value for " + name;
            return {};
        }

        if (name == "--plugin")
            options.plugin = fileFromArgument (value);
        else if (name == "--midi")
            options.midi = fileFromArgument (value);
        else if (name == "-o")
            options.output = fileFromArgument (value);
        else if (name == "--png")
            options.picture = fileFromArgument (value);
        else if (name == "--state-in")
            options.stateIn = fileFromArgument (value);
        else if (name == "--state-out")
            options.stateOut = fileFromArgument (value);
        else if (name == "--rate")
        {
            if (!parseNumber (value, options.sampleRate) || options.sampleRate < minSampleRate ||
                options.sampleRate > maxSampleRate)
            {
                error = "sample rate must be 8000 to 384000 Hz: " + value;
                return {};
            }
        }
        else if (name == "--block")
        {
            if (!parseInteger (value, options.blockSize) || options.blockSize < 1 || options.blockSize > maxBlockSize)
            {
                error = "block size must be 1 to 8192: " + value;
                return {};
            }
        }
        else if (name == "--channels")
        {
            // Comparing the text itself also refuses spellings such as "01" or "2.0".
            if (value != "1" && value != "2")
            {
                error = "channels must be 1 or 2: " + value;
                return {};
            }
            options.channels = value.getIntValue();
        }
        else if (name == "--tail")
        {
            // Parsed into a local so that tailSeconds stays unset unless the option is given: 0 is
            // a valid tail and differs from unset.
            double seconds = 0.0;

            if (!parseNumber (value, seconds) || seconds < 0.0 || seconds > 3600.0)
            {
                error = "tail must be 0 to 3600 seconds: " + value;
                return {};
            }
            options.tailSeconds = seconds;
        }
        else if (name == "--format")
        {
            if (value == "float32")
                options.format = SampleFormat::float32;
            else if (value == "pcm24")
                options.format = SampleFormat::pcm24;
            else
            {
                error = "format must be float32 or pcm24: " + value;
                return {};
            }
        }
        else if (name == "--set")
        {
            // Only the shape is checked here. Whether the ID exists and the value fits its range
            // can be told only from a loaded instrument, by findParameter and normalisedValueFor.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto setting = value.fromFirstOccurrenceOf ("=", false, false).trim();

            if (!value.containsChar ('=') || id.isEmpty() || setting.isEmpty())
            {
                error = "--set needs ID=VALUE: " + value;
                return {};
            }
            // Repeated settings pile up in order, where a repeated single-value option replaces
            // the earlier one.
            options.settings.emplace_back (id, setting);
        }
    }

    return options;
}
} // namespace tromvale::render
