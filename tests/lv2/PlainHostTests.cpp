// The bundle as LV2 hosts that are not built on JUCE load it: Debian's lilv finds and instantiates
// the plug-in, and suil, which most Linux hosts embed UIs with, instantiates its X11 UI inside a
// plain Xlib window. An audio thread runs the plug-in all along, with notes, as a host's does.
// The UI is opened, closed and opened again, as users do with plug-in windows; this program runs
// under a virtual display.

#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 512;

// The host's own connection to the display. Xlib calls one error handler for every connection in
// the process: an error on the host's connection is a fault of this program, and one on the
// plug-in's connection is the plug-in's to live with. Hosts built on GTK 3 or Qt ignore those, as
// this one does.
Display* hostDisplay = nullptr;
std::atomic<int> hostDisplayErrors{0};

int countHostDisplayErrors (Display* display, XErrorEvent* event)
{
    if (display == hostDisplay)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));
        std::fprintf (stderr, "X error on the host's connection: %s, request %d\n", text, (int)event->request_code);
        ++hostDisplayErrors;
    }

    return 0;
}

// URIDs for the plug-in, its UI and the host, from any thread.
using tromvale::lv2::urids;

// The world that knows the built bundle alone, and the plug-in and its X11 UI in it.
class Bundle
{
public:
    Bundle()
    {
        const std::unique_ptr<LilvNode, decltype (&lilv_node_free)> uri (
            lilv_new_file_uri (world.get(), nullptr, TROMVALE_BUILT_LV2 "/"), lilv_node_free);
        lilv_world_load_bundle (world.get(), uri.get());

        const auto* plugins = lilv_world_get_all_plugins (world.get());
        plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

        if (plugin == nullptr)
            return;

        uis.reset (lilv_plugin_get_uis (plugin));
        const std::unique_ptr<LilvNode, decltype (&lilv_node_free)> x11 (lilv_new_uri (world.get(), LV2_UI__X11UI),
                                                                         lilv_node_free);
        LILV_FOREACH (uis, i, uis.get())
        {
            const LilvNode* type = nullptr;

            if (lilv_ui_is_supported (lilv_uis_get (uis.get(), i), suil_ui_supported, x11.get(), &type))
                ui = lilv_uis_get (uis.get(), i);
        }
    }

    std::string uiBundlePath() const { return path (lilv_ui_get_bundle_uri (ui)); }
    std::string uiBinaryPath() const { return path (lilv_ui_get_binary_uri (ui)); }

    const std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world{lilv_world_new(), lilv_world_free};
    const LilvPlugin* plugin = nullptr;
    std::unique_ptr<LilvUIs, decltype (&lilv_uis_free)> uis{nullptr, lilv_uis_free};
    const LilvUI* ui = nullptr;

private:
    static std::string path (const LilvNode* uri)
    {
        const std::unique_ptr<char, decltype (&lilv_free)> parsed (
            lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr), lilv_free);
        return parsed != nullptr ? parsed.get() : "";
    }
};

// An instance of the plug-in, its ports connected, run by an audio thread of its own that plays a
// note on and off every 20 blocks.
class RunningPlugin
{
public:
    explicit RunningPlugin (const Bundle& bundle)
    {
        instance = lilv_plugin_instantiate (bundle.plugin, sampleRate, features.data());

        if (instance == nullptr)
            return;

        const auto node = [&] (const char* uri) { return lilv_new_uri (bundle.world.get(), uri); };
        LilvNode* audio = node (LV2_CORE__AudioPort);
        LilvNode* atom = node (LV2_ATOM__AtomPort);
        LilvNode* input = node (LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports (bundle.plugin);
        controls.resize (ports, 0.0f);
        lilv_plugin_get_port_ranges_float (bundle.plugin, nullptr, nullptr, controls.data());

        for (uint32_t index = 0; index < ports; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (bundle.plugin, index);

            if (lilv_port_is_a (bundle.plugin, port, audio))
                lilv_instance_connect_port (instance, index, audioOut.emplace_back (blockSize).data());
            else if (lilv_port_is_a (bundle.plugin, port, atom))
                lilv_instance_connect_port (
                    instance, index, lilv_port_is_a (bundle.plugin, port, input) ? events : output);
            else
                lilv_instance_connect_port (instance, index, &controls[index]);
        }

        for (auto* n : {audio, atom, input})
            lilv_node_free (n);

        lilv_instance_activate (instance);
        audioThread = std::thread ([this] { play(); });
    }

    ~RunningPlugin()
    {
        if (instance == nullptr)
            return;

        playing = false;
        audioThread.join();
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    LilvInstance* instance = nullptr;

private:
    void play()
    {
        const auto sequence = urids().map (LV2_ATOM__Sequence);
        const auto chunk = urids().map (LV2_ATOM__Chunk);
        const auto midiEvent = urids().map (LV2_MIDI__MidiEvent);

        for (int block = 0; playing; ++block)
        {
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (events);
            *in = {{sizeof (LV2_Atom_Sequence_Body), sequence}, {0, 0}};

            if (block % 20 == 0)
            {
                auto* event = reinterpret_cast<LV2_Atom_Event*> (in + 1);
                event->time.frames = 0;
                event->body = {3, midiEvent};
                const uint8_t status = block % 40 == 0 ? 0x90 : 0x80;
                const std::array<uint8_t, 3> note{status, 60, 100};
                std::copy (note.begin(), note.end(), reinterpret_cast<uint8_t*> (event + 1));
                in->atom.size += (uint32_t)lv2_atom_pad_size (sizeof (LV2_Atom_Event) + 3);
            }

            *reinterpret_cast<LV2_Atom*> (output) = {sizeof (output) - sizeof (LV2_Atom), chunk};
            lilv_instance_run (instance, blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const int32_t sequenceSize = 16384;
    const std::array<LV2_Options_Option, 3> options{{
        {LV2_OPTIONS_INSTANCE,
         0,
         urids().map (LV2_BUF_SIZE__maxBlockLength),
         sizeof (int32_t),
         urids().map (LV2_ATOM__Int),
         &blockSize},
        {LV2_OPTIONS_INSTANCE,
         0,
         urids().map (LV2_BUF_SIZE__sequenceSize),
         sizeof (int32_t),
         urids().map (LV2_ATOM__Int),
         &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    }};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options.data())};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const std::array<const LV2_Feature*, 5> features{
        &urids().mapFeature, &urids().unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    std::vector<std::vector<float>> audioOut;
    std::vector<float> controls;
    alignas (8) uint8_t events[4096]{};
    alignas (8) uint8_t output[16384]{};
    std::atomic<bool> playing{true};
    std::thread audioThread;
};

enum class Closing
{
    uiFirst,     // cleanup, then the window destroyed
    windowFirst, // the host's window destroyed first, as when a user closes it, then the UI
};

using Size = std::pair<int, int>;

// The plug-in's UI in a window of the host's own at x on the screen, driven by the host's idle
// calls; given a scale factor, the host hands it as the ui:scaleFactor option.
class UiWindow
{
public:
    UiWindow (const Bundle& bundle,
              const RunningPlugin& plugin,
              Closing closingIn,
              int x = 0,
              std::optional<float> scaleFactorIn = std::nullopt)
        : closing (closingIn), scaleFactor (scaleFactorIn.value_or (1.0f))
    {
        window = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), x, 0, 100, 100, 0, 0, 0);
        XMapWindow (hostDisplay, window);
        XSync (hostDisplay, False);

        parentFeature.data = reinterpret_cast<void*> (window);
        instanceFeature.data = lilv_instance_get_handle (plugin.instance);
        ui = suil_instance_new (host.get(),
                                this,
                                LV2_UI__X11UI,
                                lilv_node_as_uri (lilv_plugin_get_uri (bundle.plugin)),
                                lilv_node_as_uri (lilv_ui_get_uri (bundle.ui)),
                                LV2_UI__X11UI,
                                bundle.uiBundlePath().c_str(),
                                bundle.uiBinaryPath().c_str(),
                                scaleFactorIn.has_value() ? featuresWithOptions.data() : features.data());

        if (ui != nullptr)
            idleInterface =
                static_cast<const LV2UI_Idle_Interface*> (suil_instance_extension_data (ui, LV2_UI__idleInterface));
    }

    ~UiWindow()
    {
        if (closing == Closing::windowFirst)
        {
            XDestroyWindow (hostDisplay, window);
            XSync (hostDisplay, False);
        }

        if (ui != nullptr)
            suil_instance_free (ui);

        if (closing == Closing::uiFirst)
            XDestroyWindow (hostDisplay, window);

        XSync (hostDisplay, False);
    }

    bool isOpen() const { return ui != nullptr && idleInterface != nullptr; }

    // Sets the UI's scale factor through its options interface, as hosts do when a window moves to
    // another display; false where the UI has no such interface.
    bool setScaleFactor (float factor)
    {
        const auto* options =
            static_cast<const LV2_Options_Interface*> (suil_instance_extension_data (ui, LV2_OPTIONS__interface));

        if (options == nullptr || options->set == nullptr)
            return false;

        scaleFactor = factor;
        options->set (suil_instance_get_handle (ui), scaleOptions.data());
        return true;
    }

    // Idle calls 16 ms apart, the host's own events handled between them; false once the UI asks
    // to be closed.
    bool idle (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            if (idleInterface->idle (suil_instance_get_handle (ui)) != 0)
                return false;

            while (XPending (hostDisplay) > 0)
            {
                XEvent event;
                XNextEvent (hostDisplay, &event);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }

        return true;
    }

    // The UI's widget: a child of the host's window, and its size.
    ::Window widget() const { return reinterpret_cast<::Window> (suil_instance_get_widget (ui)); }
    ::Window widgetParent() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (XQueryTree (hostDisplay, widget(), &root, &parent, &children, &count) != 0 && children != nullptr)
            XFree (children);

        return parent;
    }
    std::pair<unsigned, unsigned> widgetSize() const
    {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (hostDisplay, widget(), &root, &x, &y, &width, &height, &border, &depth);
        return {width, height};
    }

    // The number of different colours among the widget's pixels (every other one of every other
    // row): one while nothing is painted, hundreds once the editor is.
    size_t widgetColours() const
    {
        const auto [width, height] = widgetSize();
        XImage* image = XGetImage (hostDisplay, widget(), 0, 0, width, height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        std::vector<unsigned long> pixels;

        for (int y = 0; y < (int)height; y += 2)
            for (int x = 0; x < (int)width; x += 2)
                pixels.push_back (XGetPixel (image, x, y));

        XDestroyImage (image);
        std::sort (pixels.begin(), pixels.end());
        return (size_t)(std::unique (pixels.begin(), pixels.end()) - pixels.begin());
    }

    ::Window window = 0;
    std::vector<Size> requestedSizes; // by the UI's ui_resize calls, in order

private:
    const Closing closing;
    std::unique_ptr<SuilHost, decltype (&suil_host_free)> host{
        suil_host_new ([] (SuilController, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, nullptr, nullptr),
        suil_host_free};
    LV2UI_Resize resize{this,
                        [] (LV2UI_Feature_Handle handle, int width, int height)
                        {
                            auto& self = *static_cast<UiWindow*> (handle);
                            self.requestedSizes.emplace_back (width, height);

                            if (width < 1 || height < 1 || width > 32767 || height > 32767)
                                return 1;

                            XResizeWindow (hostDisplay, self.window, (unsigned)width, (unsigned)height);
                            return 0;
                        }};
    LV2_Feature parentFeature{LV2_UI__parent, nullptr};
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, nullptr};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const std::array<const LV2_Feature*, 7> features{&urids().mapFeature,
                                                     &urids().unmapFeature,
                                                     &parentFeature,
                                                     &instanceFeature,
                                                     &resizeFeature,
                                                     &idleFeature,
                                                     nullptr};
    float scaleFactor;
    const std::array<LV2_Options_Option, 2> scaleOptions{{
        {LV2_OPTIONS_INSTANCE,
         0,
         urids().map (LV2_UI__scaleFactor),
         sizeof (float),
         urids().map (LV2_ATOM__Float),
         &scaleFactor},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    }};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (scaleOptions.data())};
    const std::array<const LV2_Feature*, 8> featuresWithOptions{&urids().mapFeature,
                                                                &urids().unmapFeature,
                                                                &parentFeature,
                                                                &instanceFeature,
                                                                &resizeFeature,
                                                                &idleFeature,
                                                                &optionsFeature,
                                                                nullptr};
    SuilInstance* ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

class PlainLv2Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        hostDisplay = XOpenDisplay (nullptr);
        XSetErrorHandler (countHostDisplayErrors);
    }

    static void TearDownTestSuite() { XCloseDisplay (hostDisplay); }

    void SetUp() override
    {
        ASSERT_NE (hostDisplay, nullptr) << "no X display";
        ASSERT_NE (bundle.plugin, nullptr) << "no plug-in in " TROMVALE_BUILT_LV2;
        ASSERT_NE (bundle.ui, nullptr) << "no X11 UI that suil embeds in an X11 window";
        hostDisplayErrors = 0;
    }

    void TearDown() override { EXPECT_EQ (hostDisplayErrors, 0); }

    // Checks the open UI as it runs: embedded in the window at its size (620 x 370 at a scale
    // factor of 1), the last size it asked the host for, and painted within two seconds of idle
    // calls.
    static void expectWorkingUi (UiWindow& window, const std::string& when, Size size = {620, 370})
    {
        ASSERT_TRUE (window.isOpen()) << when;
        ASSERT_TRUE (window.idle (10)) << when << ": the UI asked to be closed";
        EXPECT_EQ (window.widgetParent(), window.window) << when;
        EXPECT_EQ (window.widgetSize(), (std::pair<unsigned, unsigned> (size.first, size.second))) << when;
        ASSERT_FALSE (window.requestedSizes.empty()) << when;
        EXPECT_EQ (window.requestedSizes.back(), size) << when;

        constexpr size_t paintedColours = 100;
        for (int i = 0; i < 120 && window.widgetColours() < paintedColours; ++i)
            ASSERT_TRUE (window.idle (1)) << when << ": the UI asked to be closed";
        EXPECT_GE (window.widgetColours(), paintedColours) << when << ": the editor is not painted";
    }

    const Bundle bundle;
};

// Opened, closed and opened again, in both orders of closing; then the plug-in is removed and
// added again (the module may be unloaded between), and its UI opens as before.
TEST_F (PlainLv2Host, OpensClosesAndReopensTheUi)
{
    for (int instance = 0; instance < 2; ++instance)
    {
        const RunningPlugin plugin (bundle);
        ASSERT_NE (plugin.instance, nullptr);

        for (int round = 0; round < 6; ++round)
        {
            UiWindow window (bundle, plugin, round % 2 == 0 ? Closing::uiFirst : Closing::windowFirst);
            expectWorkingUi (window, "instance " + std::to_string (instance) + ", round " + std::to_string (round));
        }
    }
}

// Two instances with their UIs open at once: closing one leaves the other working, and the first
// opens again beside it.
TEST_F (PlainLv2Host, TwoInstancesKeepTheirUisApart)
{
    const RunningPlugin first (bundle), second (bundle);
    ASSERT_NE (first.instance, nullptr);
    ASSERT_NE (second.instance, nullptr);

    auto firstWindow = std::make_unique<UiWindow> (bundle, first, Closing::uiFirst);
    UiWindow secondWindow (bundle, second, Closing::uiFirst, 640);
    expectWorkingUi (*firstWindow, "first");
    expectWorkingUi (secondWindow, "second");

    firstWindow.reset();
    expectWorkingUi (secondWindow, "second, the first closed");

    firstWindow = std::make_unique<UiWindow> (bundle, first, Closing::windowFirst);
    expectWorkingUi (*firstWindow, "first, opened again");
    expectWorkingUi (secondWindow, "second, the first opened again");
}

// The host's scale factor, handed at instantiation and set through the UI's options interface: a
// factor a display can have scales the editor; any other leaves the UI as it is (a factor of 1),
// and asks the host for no size that is not one.
TEST_F (PlainLv2Host, TakesOnlyScaleFactorsADisplayCanHave)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float factor;
        Size size;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), {620, 370}},
        {inf, {620, 370}},
        {-inf, {620, 370}},
        {0.0f, {620, 370}},
        {-1.0f, {620, 370}},
        {1e30f, {620, 370}},
        {1e-30f, {620, 370}},
        {1.25f, {775, 463}},
        {1.5f, {930, 555}},
        {2.0f, {1240, 740}},
    };

    const RunningPlugin plugin (bundle);
    ASSERT_NE (plugin.instance, nullptr);

    for (const auto& c : cases)
    {
        for (const bool atInstantiation : {true, false})
        {
            char factor[32] = {};
            std::snprintf (factor, sizeof (factor), "%g", (double)c.factor);
            const auto when = "factor " + std::string (factor) + (atInstantiation ? " at instantiation" : " set");
            UiWindow window (
                bundle, plugin, Closing::uiFirst, 0, atInstantiation ? std::optional<float> (c.factor) : std::nullopt);

            if (!atInstantiation)
            {
                expectWorkingUi (window, when + ", before it is set");
                ASSERT_TRUE (window.setScaleFactor (c.factor)) << "the UI has no options interface";
            }

            expectWorkingUi (window, when, c.size);

            for (const auto& [width, height] : window.requestedSizes)
                EXPECT_TRUE (width >= 620 && width <= 1240 && height >= 370 && height <= 740)
                    << when << ": the UI asked for " << width << " x " << height;
        }
    }
}
} // namespace
