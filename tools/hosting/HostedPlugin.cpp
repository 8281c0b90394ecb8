#include "HostedPlugin.h"

#if JUCE_PLUGINHOST_LV2
// The copy of lilv that JUCE's LV2 hosting is built from.
#include <dlfcn.h>
#include <lilv/lilv.h>
#endif

namespace tromvale::host
{
namespace
{
// The first instrument among the descriptions, created; null with error set if there is none.
std::unique_ptr<juce::AudioPluginInstance>
createInstrument (juce::AudioPluginFormat& format,
                  const juce::OwnedArray<juce::PluginDescription>& descriptions,
                  double sampleRate,
                  int blockSize,
                  juce::String& error)
{
    for (const auto* description : descriptions)
    {
        if (!description->isInstrument)
            continue;

        if (auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error))
            return instance;

        error = "cannot create the plug-in: " + error;
        return {};
    }

    error = {};
    return {};
}

std::unique_ptr<juce::AudioPluginInstance>
loadVst3 (const juce::File& path, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, path.getFullPathName());

    auto instance = createInstrument (format, descriptions, sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = descriptions.isEmpty() ? "not a VST3 module: " + path.getFullPathName()
                                       : "the module offers no instrument: " + path.getFullPathName();
    return instance;
}

#if JUCE_PLUGINHOST_LV2
struct Lv2Plugin
{
    juce::String uri;
    juce::String binary; // the file that lv2:binary names
};

// The plug-ins that the bundle itself describes, read into a world that knows nothing else.
std::vector<Lv2Plugin> pluginsInBundle (const juce::File& bundle)
{
    const std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world (lilv_world_new(), lilv_world_free);
    const auto folder = juce::File::addTrailingSeparator (bundle.getFullPathName());
    const std::unique_ptr<LilvNode, decltype (&lilv_node_free)> bundleUri (
        lilv_new_file_uri (world.get(), nullptr, folder.toRawUTF8()), lilv_node_free);
    lilv_world_load_bundle (world.get(), bundleUri.get());

    std::vector<Lv2Plugin> result;
    const auto* plugins = lilv_world_get_all_plugins (world.get());

    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        const std::unique_ptr<char, decltype (&lilv_free)> binary (
            lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr), lilv_free);
        result.push_back ({juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin))),
                           binary != nullptr ? juce::String::fromUTF8 (binary.get()) : juce::String()});
    }

    return result;
}

// Whether the process has the file loaded as a shared library (the same file, not a copy of it).
bool isLoaded (const juce::String& library)
{
    auto* handle = dlopen (library.toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    dlclose (handle);
    return true;
}

std::unique_ptr<juce::AudioPluginInstance>
loadLv2 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    const auto plugins = pluginsInBundle (bundle);

    // JUCE's LV2 hosting finds plug-ins by URI on the LV2 path, as every LV2 host does: its own
    // folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2) first, then the bundle's.
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);

    for (const auto& plugin : plugins)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, plugin.uri);

        auto instance = createInstrument (format, descriptions, sampleRate, blockSize, error);

        if (!error.isEmpty())
            return {};

        if (instance == nullptr)
            continue;

        // The first bundle on the path that holds a URI is the one that every host loads.
        if (!isLoaded (plugin.binary))
        {
            error = "another LV2 bundle with the plug-in " + plugin.uri +
                    " comes first on the LV2 path (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2), so hosts load "
                    "that one rather than " +
                    bundle.getFullPathName();
            return {};
        }

        return instance;
    }

    error = plugins.empty() ? "not an LV2 bundle with a plug-in: " + bundle.getFullPathName()
                            : "the bundle offers no instrument: " + bundle.getFullPathName();
    return {};
}
#endif
} // namespace

juce::File builtPluginBundle()
{
    return juce::File (TROMVALE_BUILT_VST3);
}

#if JUCE_PLUGINHOST_LV2
juce::File builtLv2Bundle()
{
    return juce::File (TROMVALE_BUILT_LV2);
}
#endif

bool isLv2Bundle (const juce::File& path)
{
    return path.isDirectory() && path.getChildFile ("manifest.ttl").existsAsFile();
}

std::unique_ptr<juce::AudioPluginInstance>
loadInstrument (const juce::File& path, double sampleRate, int blockSize, juce::String& error)
{
    if (!path.exists())
    {
        error = "no such file: " + path.getFullPathName();
        return {};
    }

    if (isLv2Bundle (path))
    {
#if JUCE_PLUGINHOST_LV2
        return loadLv2 (path, sampleRate, blockSize, error);
#else
        error = "this build cannot host LV2 plug-ins: " + path.getFullPathName();
        return {};
#endif
    }

    return loadVst3 (path, sampleRate, blockSize, error);
}
} // namespace tromvale::host
