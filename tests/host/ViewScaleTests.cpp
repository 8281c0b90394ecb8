// The module's view at the content scale factors of high-DPI displays, through the SDK's
// interfaces alone: the host tells the view its scale (IPlugViewContentScaleSupport) before or
// after attaching it to a window of its own, and the view reports its size, constrains the sizes
// offered to it, asks the host's frame for its size, and draws the whole panel at that scale:
// the landmarks of its picture (the knobs' centres, the captions' band, the keys' edges) sit at
// the scaled places of the logical 620 x 370 layout.

#include "SdkHost.h"
#include "ViewHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tromvale::sdk
{
namespace
{
using namespace Steinberg;

// The panel's logical layout, as the editor lays it out.
constexpr int panelWidth = 620;
constexpr int panelHeight = 370;
constexpr std::uint32_t panelBackground = 0x18282b;
constexpr std::uint32_t captionColour = 0xd6a650;
constexpr int knobCount = 4;
constexpr double knobLeft = 28.0, knobSpacing = 145.0, knobWidth = 130.0;
constexpr double knobTop = 141.0, knobDialBottom = 204.0, valueBoxBottom = 228.0; // the dial, then its value box
constexpr double captionTop = 230.0, captionBottom = 255.0;
constexpr double keyboardLeft = 26.0, whiteKeyWidth = 21.0,
                 belowBlackKeys = 332.0; // between the black keys and the octaves' names
constexpr int whiteKeys = 22;            // notes 48 to 84

int channel (std::uint32_t colour, int shift)
{
    return (int)((colour >> shift) & 0xff);
}

int difference (std::uint32_t a, std::uint32_t b)
{
    return std::max ({std::abs (channel (a, 16) - channel (b, 16)),
                      std::abs (channel (a, 8) - channel (b, 8)),
                      std::abs (channel (a, 0) - channel (b, 0))});
}

int luma (std::uint32_t colour)
{
    return (299 * channel (colour, 16) + 587 * channel (colour, 8) + 114 * channel (colour, 0)) / 1000;
}

struct Box
{
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty while right < left

    bool empty() const { return right < left; }
    double centreX() const { return (left + right) / 2.0; }
};

// The bounding box of the pixels within [x0, x1) x [y0, y1) that the predicate accepts.
template <typename Predicate>
Box find (const Picture& picture, double x0, double y0, double x1, double y1, Predicate accepts)
{
    Box box{picture.width, picture.height, -1, -1};

    for (int y = std::max (0, (int)y0); y < std::min (picture.height, (int)std::ceil (y1)); ++y)
        for (int x = std::max (0, (int)x0); x < std::min (picture.width, (int)std::ceil (x1)); ++x)
            if (accepts (picture.at (x, y)))
            {
                box.left = std::min (box.left, x);
                box.right = std::max (box.right, x);
                box.top = std::min (box.top, y);
                box.bottom = std::max (box.bottom, y);
            }

    return box;
}

// The landmarks of a picture of the panel, in its pixels.
struct Landmarks
{
    std::vector<Box> dials;      // the knobs' dials: what differs from the panel above each value box
    std::vector<Box> valueBoxes; // the light outlines of the knobs' value boxes (and their text)
    std::vector<Box> captions;   // the brass caption text under each knob
    std::vector<int> keyEdges;   // the left ends of the dark lines between the white keys, below the black keys
    int darkestKeyEdge = 255;    // the luma of the darkest of those lines
};

Landmarks landmarksOf (const Picture& picture, double scale)
{
    Landmarks found;

    for (int i = 0; i < knobCount; ++i)
    {
        const double left = (knobLeft + knobSpacing * i) * scale, right = left + knobWidth * scale;
        found.dials.push_back (find (picture,
                                     left,
                                     knobTop * scale,
                                     right,
                                     knobDialBottom * scale,
                                     [] (std::uint32_t c) { return difference (c, panelBackground) > 40; }));
        found.valueBoxes.push_back (find (picture,
                                          left,
                                          knobDialBottom * scale,
                                          right,
                                          valueBoxBottom * scale,
                                          [] (std::uint32_t c) { return luma (c) > 100; }));
        // Searched from below the value boxes to the keyboard: the captions alone are brass there.
        found.captions.push_back (find (picture,
                                        left,
                                        (captionTop - 1.0) * scale,
                                        right,
                                        (captionBottom + 18.0) * scale,
                                        [] (std::uint32_t c) { return difference (c, captionColour) < 48; }));
    }

    const int row = (int)(belowBlackKeys * scale);
    bool inLine = false;

    for (int x = (int)((keyboardLeft + 2.0) * scale);
         x < (int)((keyboardLeft + whiteKeyWidth * whiteKeys - 2.0) * scale);
         ++x)
    {
        const int brightness = luma (picture.at (x, row));
        const bool dark = brightness < 200;

        if (dark && !inLine)
            found.keyEdges.push_back (x);

        if (dark)
            found.darkestKeyEdge = std::min (found.darkestKeyEdge, brightness);

        inLine = dark;
    }

    return found;
}

// Where a picture is written for a person to look at: TROMVALE_VIEW_PICTURES names a folder.
void keep (const Picture& picture, const std::string& name)
{
    const char* folder = std::getenv ("TROMVALE_VIEW_PICTURES");

    if (folder == nullptr || *folder == '\0' || picture.pixels.empty())
        return;

    if (FILE* file = std::fopen ((std::string (folder) + "/" + name + ".ppm").c_str(), "wb"))
    {
        std::fprintf (file, "P6\n%d %d\n255\n", picture.width, picture.height);

        for (const auto pixel : picture.pixels)
        {
            const unsigned char rgb[3]{(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel};
            std::fwrite (rgb, 1, 3, file);
        }

        std::fclose (file);
    }
}

enum class Order
{
    scaleThenAttach, // a host that knows its display's scale before it opens the view
    attachThenScale, // a host whose window moved to another display, or that learns it late
};

struct ScaleCase
{
    float factor;
    Order order;
};

std::string nameOf (const ScaleCase& c)
{
    char factor[16];
    std::snprintf (factor, sizeof (factor), "%g", (double)c.factor);
    std::string name =
        std::string ("Scale") + factor + (c.order == Order::scaleThenAttach ? "BeforeAttaching" : "AfterAttaching");
    std::replace (name.begin(), name.end(), '.', '_');
    return name;
}

// How GoogleTest names a case in its output and its XML report.
void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << nameOf (c);
}

// The size of the scaled panel: the smallest in whole pixels that holds it.
ViewRect scaledPanel (float factor)
{
    return {0, 0, (int32)std::ceil (panelWidth * factor - 1e-3f), (int32)std::ceil (panelHeight * factor - 1e-3f)};
}

std::string text (const ViewRect& r)
{
    return std::to_string (r.getWidth()) + " x " + std::to_string (r.getHeight());
}

// The editor's view of one instance, attached to a host window; released at the end.
class AttachedView
{
public:
    explicit AttachedView (const Module& module) : instance (module)
    {
        if (!instance.isValid())
            return;

        view = instance.controller->createView (Vst::ViewType::kEditor);
        scaling = query<IPlugViewContentScaleSupport> (view);
    }

    ~AttachedView()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
        }

        if (scaling != nullptr)
            scaling->release();

        if (view != nullptr)
            view->release();
    }

    AttachedView (const AttachedView&) = delete;
    AttachedView& operator= (const AttachedView&) = delete;

    bool attach()
    {
        view->setFrame (&window);
        attached = view->attached (window.parent(), window.platformType()) == kResultTrue;
        return attached;
    }

    ViewRect size() const
    {
        ViewRect r;
        EXPECT_EQ (view->getSize (&r), kResultTrue);
        return r;
    }

    // The host's loop run until the view is painted (the panel's colour at its bottom-right
    // corner, where nothing else is drawn) and for a little longer, at most five seconds.
    Picture paintedPicture (const ViewRect& expected)
    {
        Picture picture;

        for (int pass = 0; pass < 100; ++pass)
        {
            window.run (50);
            picture = window.grab();

            if (picture.width == expected.getWidth() && picture.height == expected.getHeight() &&
                difference (picture.at (picture.width - 3, picture.height - 3), panelBackground) < 8 &&
                difference (picture.at (2, 2), panelBackground) < 8)
                break;
        }

        window.run (200);
        return window.grab();
    }

    Instance instance;
    IPlugView* view = nullptr;
    IPlugViewContentScaleSupport* scaling = nullptr;
    HostWindow window;

private:
    bool attached = false;
};

class ViewScale : public ::testing::TestWithParam<ScaleCase>
{
protected:
    static void SetUpTestSuite()
    {
        module = new Module();
        ASSERT_TRUE (module->error().empty()) << module->error();

        // The landmarks at a scale of 1, which every other scale is compared with.
        AttachedView view (*module);
        ASSERT_NE (view.view, nullptr);
        ASSERT_TRUE (view.attach());
        unscaledPicture = view.paintedPicture (scaledPanel (1.0f));
        keep (unscaledPicture, "scale-1");
    }

    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    static inline Module* module = nullptr;
    static inline Picture unscaledPicture;
};

// At a scale of 1 the picture is the panel as it is laid out, which the other scales' landmarks
// are then compared with.
TEST (ViewScaleLayout, TheUnscaledPictureShowsThePanelAsItIsLaidOut)
{
    Module module;
    ASSERT_TRUE (module.error().empty()) << module.error();
    AttachedView view (module);
    ASSERT_NE (view.view, nullptr);
    ASSERT_NE (view.scaling, nullptr) << "the view has no IPlugViewContentScaleSupport";
    ASSERT_TRUE (view.attach());
    EXPECT_EQ (text (view.size()), text (scaledPanel (1.0f)));

    const auto picture = view.paintedPicture (scaledPanel (1.0f));
    ASSERT_EQ (picture.width, panelWidth);
    ASSERT_EQ (picture.height, panelHeight);
    const auto found = landmarksOf (picture, 1.0);

    for (int i = 0; i < knobCount; ++i)
    {
        const double centre = knobLeft + knobSpacing * i + knobWidth / 2;
        ASSERT_FALSE (found.dials[(size_t)i].empty()) << "knob " << i;
        EXPECT_NEAR (found.dials[(size_t)i].centreX(), centre, 16.0) << "knob " << i;
        ASSERT_FALSE (found.valueBoxes[(size_t)i].empty()) << "value box " << i;
        EXPECT_NEAR (found.valueBoxes[(size_t)i].centreX(), centre, 1.0) << "value box " << i;
        ASSERT_FALSE (found.captions[(size_t)i].empty()) << "caption " << i;
        EXPECT_NEAR (found.captions[(size_t)i].centreX(), centre, 4.0) << "caption " << i;
        EXPECT_GE (found.captions[(size_t)i].top, captionTop) << "caption " << i;
        EXPECT_LE (found.captions[(size_t)i].bottom, captionBottom) << "caption " << i;
    }

    ASSERT_EQ (found.keyEdges.size(), (size_t)whiteKeys - 1);

    for (int k = 1; k < whiteKeys; ++k)
        EXPECT_NEAR (found.keyEdges[(size_t)k - 1], keyboardLeft + whiteKeyWidth * k, 1.0) << "key edge " << k;
}

TEST_P (ViewScale, ReportsTheScaledSizeAndDrawsThePanelAtIt)
{
    ASSERT_NE (module, nullptr);
    ASSERT_FALSE (unscaledPicture.pixels.empty());
    const auto [factor, order] = GetParam();
    const auto expected = scaledPanel (factor);
    const auto scale = static_cast<double> (factor);

    AttachedView view (*module);
    ASSERT_NE (view.view, nullptr);
    ASSERT_NE (view.scaling, nullptr) << "the view has no IPlugViewContentScaleSupport";
    ASSERT_TRUE (view.window.isOpen()) << "no display";

    if (order == Order::scaleThenAttach)
    {
        EXPECT_EQ (view.scaling->setContentScaleFactor (factor), kResultTrue);
    }

    ASSERT_TRUE (view.attach());

    if (order == Order::attachThenScale)
    {
        view.window.run (100);
        EXPECT_EQ (view.scaling->setContentScaleFactor (factor), kResultTrue);
    }

    // The size the view reports, the size it asks its frame for last, and the one it keeps to
    // when a host offers it another.
    EXPECT_EQ (text (view.size()), text (expected));
    ASSERT_FALSE (view.window.requestedSizes.empty());
    EXPECT_EQ (text (view.window.requestedSizes.back()), text (expected));
    EXPECT_EQ (view.view->canResize(), kResultFalse);
    ViewRect offered{0, 0, 900, 300};
    EXPECT_EQ (view.view->checkSizeConstraint (&offered), kResultTrue);
    EXPECT_EQ (text (offered), text (expected));

    // The picture: the whole panel, its landmarks where the scaled layout puts them.
    const auto picture = view.paintedPicture (expected);
    keep (picture, nameOf (GetParam()));
    ASSERT_EQ (picture.width, expected.getWidth());
    ASSERT_EQ (picture.height, expected.getHeight());
    EXPECT_LT (difference (picture.at (picture.width - 3, picture.height - 3), panelBackground), 8)
        << "the panel does not reach the window's bottom-right corner";

    const auto unscaled = landmarksOf (unscaledPicture, 1.0);
    const auto scaled = landmarksOf (picture, scale);
    const double tolerance = 1.0 + scale;

    for (size_t i = 0; i < (size_t)knobCount; ++i)
    {
        ASSERT_FALSE (scaled.dials[i].empty()) << "knob " << i;
        EXPECT_NEAR (scaled.dials[i].centreX(), unscaled.dials[i].centreX() * scale, tolerance) << "knob " << i;
        EXPECT_NEAR (scaled.dials[i].top, unscaled.dials[i].top * scale, tolerance) << "knob " << i;
        EXPECT_NEAR (scaled.dials[i].right - scaled.dials[i].left,
                     (unscaled.dials[i].right - unscaled.dials[i].left) * scale,
                     tolerance)
            << "knob " << i;
        ASSERT_FALSE (scaled.valueBoxes[i].empty()) << "value box " << i;
        EXPECT_NEAR (scaled.valueBoxes[i].centreX(), unscaled.valueBoxes[i].centreX() * scale, tolerance)
            << "value box " << i;
        EXPECT_NEAR (scaled.valueBoxes[i].top, unscaled.valueBoxes[i].top * scale, tolerance) << "value box " << i;
        ASSERT_FALSE (scaled.captions[i].empty()) << "caption " << i;
        EXPECT_NEAR (scaled.captions[i].centreX(), unscaled.captions[i].centreX() * scale, tolerance)
            << "caption " << i;
        EXPECT_NEAR (scaled.captions[i].top, unscaled.captions[i].top * scale, tolerance) << "caption " << i;
        EXPECT_NEAR (scaled.captions[i].bottom, unscaled.captions[i].bottom * scale, tolerance) << "caption " << i;
    }

    ASSERT_EQ (scaled.keyEdges.size(), unscaled.keyEdges.size());

    for (size_t k = 0; k < scaled.keyEdges.size(); ++k)
        EXPECT_NEAR (scaled.keyEdges[k], unscaled.keyEdges[k] * scale, tolerance) << "key edge " << k;

    // Drawn at the scale, not stretched from a smaller picture: the lines between the keys are as
    // dark as at a scale of 1 (a stretched picture smears them lighter).
    if (scale == std::round (scale))
    {
        EXPECT_LE (scaled.darkestKeyEdge, unscaled.darkestKeyEdge + 12);
    }
}

const ScaleCase scaleCases[]{
    {1.0f, Order::scaleThenAttach},
    {1.25f, Order::scaleThenAttach},
    {1.5f, Order::scaleThenAttach},
    {2.0f, Order::scaleThenAttach},
    {1.25f, Order::attachThenScale},
    {1.5f, Order::attachThenScale},
    {2.0f, Order::attachThenScale},
};

INSTANTIATE_TEST_SUITE_P (Factors,
                          ViewScale,
                          ::testing::ValuesIn (scaleCases),
                          [] (const ::testing::TestParamInfo<ScaleCase>& c) { return nameOf (c.param); });
} // namespace
} // namespace tromvale::sdk
