// The build tree's own modules, for the test programs. A file of its own: the programs that ship
// (the renderer) link the hosting library without it, so that they carry no path of the folder
// they were built in.
#include "HostedPlugin.h"

namespace tromvale::host
{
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
} // namespace tromvale::host
