#include "HostedPlugin.h"

#if JUCE_PLUGINHOST_LV2
// The copy of lilv that JUCE's LV2 hosting is built from.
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

// What JUCE's VST3 hosting is handed for a module. On Linux it finds the binary in the bundle
// itself; on Windows it loads the file it is given, so a bundle folder there stands for the 64-bit
// binary inside it, Contents\x86_64-win\NAME.vst3 (a module of one file is taken as it is).
juce::File moduleFile (const juce::File& path)
{
#if JUCE_WINDOWS
    if (path.isDirectory())
        return path.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (path.getFileName());
#endif
    return path;
}

std::unique_ptr<juce::AudioPluginInstance>
loadVst3 (const juce::File& path, double sampleRate, int blockSize, juce::String& error)
{
    const auto module = moduleFile (path);

    if (module != path && !module.existsAsFile())
    {
        error = "no 64-bit Windows binary in the bundle: " + module.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, module.getFullPathName());

    auto instance = createInstrument (format, descriptions, sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = descriptions.isEmpty() ? "not a VST3 module: " + path.getFullPathName()
                                       : "the module offers no instrument: " + path.getFullPathName();
    return instance;
}

#if JUCE_PLUGINHOST_LV2
using World = std::unique_ptr<LilvWorld, decltype (&lilv_world_free)>;
using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

// JUCE's LV2 hosting reads every folder in the folders it searches, and cannot be pointed at one
// bundle. It is given a folder of its own for each bundle instead, holding a link to that bundle
// alone. The links stay for the life of the process: the hosting reads the bundle again when it
// opens the plug-in's UI.
class HostingLinks
{
public:
    ~HostingLinks() { folder.deleteRecursively(); }

    juce::File folderLinkingTo (const juce::File& bundle)
    {
        const auto linkFolder = folder.getChildFile (juce::String (++count));
        const auto link = linkFolder.getChildFile (bundle.getFileName());

        if (!linkFolder.createDirectory() || !bundle.createSymbolicLink (link, true))
            return {};

        return linkFolder;
    }

private:
    const juce::File folder = juce::File::createTempFile ("tromvale-lv2");
    int count = 0;
};

// The URIs of the plug-ins that the bundle itself describes, read into a world that knows nothing else.
juce::StringArray pluginsInBundle (const juce::File& bundle)
{
    const World world (lilv_world_new(), lilv_world_free);
    const auto folder = juce::File::addTrailingSeparator (bundle.getFullPathName());
    const Node bundleUri (lilv_new_file_uri (world.get(), nullptr, folder.toRawUTF8()), lilv_node_free);
    lilv_world_load_bundle (world.get(), bundleUri.get());

    juce::StringArray uris;
    const auto* plugins = lilv_world_get_all_plugins (world.get());

    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        uris.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin))));
    }

    return uris;
}

std::unique_ptr<juce::AudioPluginInstance>
loadLv2 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    // JUCE's LV2 hosting (mended: host_lv2_searched_folders) finds plug-ins by URI in the folders
    // it is asked to search: here only the one that links to the bundle, so that another bundle
    // of the same plug-in elsewhere (on the LV2 path, say) is not read.
    static HostingLinks links;
    const auto linkFolder = links.folderLinkingTo (bundle);

    if (linkFolder == juce::File())
    {
        error = "cannot link to the bundle from the temporary folder: " + bundle.getFullPathName();
        return {};
    }

    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (linkFolder.getFullPathName()), false);

    const auto uris = pluginsInBundle (bundle);

    for (const auto& uri : uris)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, uri);

        if (descriptions.isEmpty() || !descriptions.getFirst()->isInstrument)
            continue;

        return createInstrument (format, descriptions, sampleRate, blockSize, error);
    }

    error = uris.isEmpty() ? "not an LV2 bundle with a plug-in: " + bundle.getFullPathName()
                           : "the bundle offers no instrument: " + bundle.getFullPathName();
    return {};
}
#endif
} // namespace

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
        error = "LV2 is a Linux plug-in format, which this build does not host (it plays VST3 modules): " +
                path.getFullPathName();
        return {};
#endif
    }

    return loadVst3 (path, sampleRate, blockSize, error);
}
} // namespace tromvale::host
