#include "ViewHost.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Win32.h"

#if !defined(_WIN32)
#include <poll.h>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace tromvale::sdk
{
using namespace Steinberg;

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
using Clock = std::chrono::steady_clock;

Clock::time_point after (int milliseconds)
{
    return Clock::now() + std::chrono::milliseconds (milliseconds);
}

#if !defined(_WIN32)
// The host's run loop: the file descriptors and timers the plug-in registers, served on the host's
// thread. A handler may register or unregister others from its callback.
class RunLoop final : public HostObject<Linux::IRunLoop>
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(),
                                        handlers.end(),
                                        [handler] (const auto& registered) { return registered.first == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        timers.push_back ({handler, std::chrono::milliseconds (milliseconds), Clock::now()});
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(),
                                      timers.end(),
                                      [handler] (const Timer& timer) { return timer.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    // One pass: waits up to 5 ms for a descriptor, then calls the handlers of those ready and the
    // timers that are due.
    void serve()
    {
        std::vector<pollfd> descriptors;

        for (const auto& [handler, fd] : handlers)
            descriptors.push_back ({fd, POLLIN, 0});

        if (poll (descriptors.data(), (nfds_t)descriptors.size(), 5) > 0)
            for (const auto& descriptor : descriptors)
                if ((descriptor.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& registered : std::vector (handlers))
                        if (registered.second == descriptor.fd && isRegistered (registered))
                            registered.first->onFDIsSet (descriptor.fd);

        const auto now = Clock::now();

        for (auto& timer : std::vector (timers))
            if (now >= timer.last + timer.interval && isRegistered (timer.handler))
            {
                timer.handler->onTimer();

                for (auto& kept : timers)
                    if (kept.handler == timer.handler)
                        kept.last = now;
            }
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point last;
    };

    bool isRegistered (const std::pair<Linux::IEventHandler*, Linux::FileDescriptor>& handler) const
    {
        return std::find (handlers.begin(), handlers.end(), handler) != handlers.end();
    }

    bool isRegistered (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
    }

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};
#endif
} // namespace

#if defined(_WIN32)
struct HostWindow::Native
{
    Native()
    {
        static const auto windowClass = []
        {
            WNDCLASSEXW description{};
            description.cbSize = sizeof (description);
            description.lpfnWndProc = DefWindowProcW;
            description.hInstance = GetModuleHandleW (nullptr);
            description.hCursor = LoadCursor (nullptr, IDC_ARROW);
            description.hbrBackground = reinterpret_cast<HBRUSH> (COLOR_WINDOW + 1);
            description.lpszClassName = L"TromvaleTestHostWindow";
            return RegisterClassExW (&description);
        }();

        window = CreateWindowExW (0,
                                  reinterpret_cast<LPCWSTR> (static_cast<ULONG_PTR> (windowClass)),
                                  L"Tromvale view host",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                  0,
                                  0,
                                  100,
                                  100,
                                  nullptr,
                                  nullptr,
                                  GetModuleHandleW (nullptr),
                                  nullptr);
        resize (100, 100);
        // The pointer out of the way, at the screen's far corner: nothing in the view is hovered.
        SetCursorPos (GetSystemMetrics (SM_CXSCREEN) - 1, GetSystemMetrics (SM_CYSCREEN) - 1);
    }

    ~Native()
    {
        if (window != nullptr)
            DestroyWindow (window);
    }

    // Sizes the window so that its client area is width x height.
    void resize (int width, int height)
    {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx (&frame, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FALSE, 0);
        SetWindowPos (window,
                      nullptr,
                      0,
                      0,
                      frame.right - frame.left,
                      frame.bottom - frame.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Hosts paint their frames again once they are resized, the view's window among them. (Under
    // Wine the plug-in's own requests to repaint, which JUCE hands on at the display's vertical
    // blank, never reach the window: this is what paints the view afresh there.)
    void resized() { RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }

    void run (int milliseconds)
    {
        const auto deadline = after (milliseconds);

        while (Clock::now() < deadline)
        {
            MSG message;

            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            Sleep (2);
        }
    }

    // The client area's pixels from the screen.
    Picture grab() const
    {
        RECT client{};
        GetClientRect (window, &client);
        POINT origin{0, 0};
        ClientToScreen (window, &origin);

        Picture picture;
        picture.width = client.right;
        picture.height = client.bottom;

        if (picture.width <= 0 || picture.height <= 0)
            return {};

        HDC screen = GetDC (nullptr);
        HDC memory = CreateCompatibleDC (screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = picture.width;
        info.bmiHeader.biHeight = -picture.height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();

        const auto* source = static_cast<const std::uint32_t*> (bits);
        picture.pixels.assign (source, source + picture.width * picture.height);

        for (auto& pixel : picture.pixels)
            pixel &= 0xffffffu;

        SelectObject (memory, previous);
        DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return picture;
    }

    HWND window = nullptr;
};
#else
struct HostWindow::Native
{
    Native()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow (display, window);
        // The pointer out of the way, at the screen's far corner: nothing in the view is hovered.
        XWarpPointer (display,
                      0,
                      DefaultRootWindow (display),
                      0,
                      0,
                      0,
                      0,
                      DisplayWidth (display, 0) - 1,
                      DisplayHeight (display, 0) - 1);
        XSync (display, False);
    }

    ~Native()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void resize (int width, int height)
    {
        XResizeWindow (display, window, (unsigned)width, (unsigned)height);
        XSync (display, False);
    }

    // The host's window is resized and nothing more, as an X11 host's frame is: the server exposes
    // only the windows that grow, and the view's own grows when the view resizes it, so what the
    // view grows into is the view's to paint.
    void resized() {}

    void run (int milliseconds)
    {
        const auto deadline = after (milliseconds);

        while (Clock::now() < deadline)
        {
            runLoop.serve();

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }
    }

    // The window's pixels, its children's (the plug-in's view) among them, as the X server shows
    // them.
    Picture grab() const
    {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
        XImage* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        Picture picture;
        picture.width = (int)width;
        picture.height = (int)height;
        picture.pixels.reserve ((size_t)width * height);

        for (int row = 0; row < (int)height; ++row)
            for (int column = 0; column < (int)width; ++column)
                picture.pixels.push_back ((std::uint32_t)XGetPixel (image, column, row) & 0xffffffu);

        XDestroyImage (image);
        return picture;
    }

    Display* display = nullptr;
    ::Window window = 0;
    RunLoop runLoop;
};
#endif

HostWindow::HostWindow() : native (std::make_unique<Native>()) {}

HostWindow::~HostWindow() = default;

bool HostWindow::isOpen() const
{
#if defined(_WIN32)
    return native->window != nullptr;
#else
    return native->display != nullptr;
#endif
}

void* HostWindow::parent() const
{
#if defined(_WIN32)
    return native->window;
#else
    return reinterpret_cast<void*> (native->window);
#endif
}

FIDString HostWindow::platformType() const
{
#if defined(_WIN32)
    return kPlatformTypeHWND;
#else
    return kPlatformTypeX11EmbedWindowID;
#endif
}

void HostWindow::run (int milliseconds)
{
    native->run (milliseconds);
}

Picture HostWindow::grab() const
{
    return native->grab();
}

tresult PLUGIN_API HostWindow::queryInterface (const TUID interfaceId, void** object)
{
    if (FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid) ||
        FUnknownPrivate::iidEqual (interfaceId, IPlugFrame::iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

#if !defined(_WIN32)
    if (FUnknownPrivate::iidEqual (interfaceId, Linux::IRunLoop::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (&native->runLoop);
        return kResultOk;
    }
#endif

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostWindow::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
        return kInvalidArgument;

    requestedSizes.push_back (*newSize);
    native->resize (newSize->getWidth(), newSize->getHeight());
    const auto result = view->onSize (newSize);
    native->resized();
    return result;
}
} // namespace tromvale::sdk
