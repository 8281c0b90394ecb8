#pragma once

// The host's side of a plug-in's view, made of the VST3 SDK's interfaces and the platform's own
// windowing alone: a top-level window of the host's (an Xlib window on Linux, a Win32 window on
// Windows) that the view is attached to, the frame through which the view asks for its size (on
// Linux also the run loop through which the plug-in's events are handled on the host's thread, as
// Linux hosts do), and the window's pixels as the screen shows them.

#include "SdkHost.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tromvale::sdk
{
// A picture of a window, one 0xRRGGBB value a pixel, row by row.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The host's window and the view's frame. The window opens at 100 x 100; the view's requests
// through resizeView resize it and are answered with onSize, as hosts do.
class HostWindow final : public Steinberg::IPlugFrame
{
public:
    HostWindow();
    ~HostWindow();
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool isOpen() const;

    // What IPlugView::attached takes: the window's native handle and its platform type.
    void* parent() const;
    Steinberg::FIDString platformType() const;

    // Handles the host's events, and the plug-in's through the run loop, for that long.
    void run (int milliseconds);

    // The window's client area as the screen shows it.
    Picture grab() const;

    // Every size the view asked for, in order.
    std::vector<Steinberg::ViewRect> requestedSizes;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

#pragma GCC diagnostic pop
} // namespace tromvale::sdk
