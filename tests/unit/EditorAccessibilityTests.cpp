// The editor as accessibility clients and the keyboard alone work it: the accessibility tree as
// the framework's accessibility API gives it (on Windows, what UI Automation reads), the order of
// Tab and Shift+Tab, the knobs' keys and host gestures, the switch's Space, the focus ring, and
// the keys' press actions. Built into the Linux unit tests and the Windows editor test program.

#include "TrumpetEditor.h"
#include "support/HeadlessWindow.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace
{
using tromvale::test::dispatchPendingMessages;
using tromvale::test::HeadlessWindow;
using Role = juce::AccessibilityRole;

const auto& knobRows = tromvale::parameters::knobs;

class EditorAccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, blockSize);
        editor.reset (processor->createEditorIfNeeded());
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return tromvale::test::parameter (*processor, id);
    }
    float valueOf (const juce::String& id) { return tromvale::test::valueOf (*processor, id); }
    void setFromHost (const juce::String& id, float value) { tromvale::test::setValue (*processor, id, value); }

    juce::Slider& knob (int i) { return dynamic_cast<juce::Slider&> (*editor->getChildComponent (i)); }
    juce::Component& toggle() { return *editor->getChildComponent (4); }
    juce::Component& keyboard() { return *editor->getChildComponent (5); }

    juce::Component& valueBox (int i)
    {
        for (auto* child : knob (i).getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr)
                return *child;

        throw std::runtime_error ("knob without a value box");
    }

    juce::AccessibilityHandler& root()
    {
        auto* handler = editor->getAccessibilityHandler();
        if (handler == nullptr)
            throw std::runtime_error ("the editor has no accessibility handler");
        return *handler;
    }

    static juce::String valueText (const juce::AccessibilityHandler& h)
    {
        auto* value = h.getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String ("(none)");
    }

    bool press (const juce::KeyPress& key) { return window->press (key); }

    float renderBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, blockSize);
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<juce::AudioProcessor> processor = tromvale::test::createInstrument();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HeadlessWindow> window;
};

//==============================================================================
TEST_F (EditorAccessibilityTest, TreeNamesEveryTextAndControlWithItsRoleAndValue)
{
    EXPECT_EQ (root().getRole(), Role::group);
    EXPECT_EQ (root().getTitle(), "Tromvale");

    struct Item
    {
        Role role;
        const char* title;
        const char* value; // the value's text; "(none)" for an item without a value
    };

    // In reading order. The knobs' values are the host's texts with their units.
    const Item expected[]{{Role::staticText, "Tromvale", "(none)"},
                          {Role::staticText, "BRIV  /  Trumpet instrument", "(none)"},
                          {Role::toggleButton, "Trumpet ensemble", "Off"},
                          {Role::slider, "Brilliance", "0.60"},
                          {Role::slider, "Attack (ms)", "24 ms"},
                          {Role::slider, "Release (ms)", "150 ms"},
                          {Role::slider, "Level (dB)", "-12.00 dB"},
                          {Role::group, "On-screen keyboard", "(none)"}};

    const auto items = root().getChildren();
    ASSERT_EQ (items.size(), std::size (expected));

    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (items[i]->getRole(), expected[i].role);
        EXPECT_EQ (items[i]->getTitle(), expected[i].title);
        EXPECT_EQ (valueText (*items[i]), expected[i].value);
        EXPECT_FALSE (items[i]->isIgnored());
        EXPECT_EQ (items[i]->getParent(), &root());
    }

    // The texts lie over the painted ones and take no clicks.
    EXPECT_EQ (items[0]->getComponent().getBounds(), juce::Rectangle<int> (26, 17, 350, 42));
    EXPECT_EQ (items[1]->getComponent().getBounds(), juce::Rectangle<int> (28, 62, 360, 24));
    bool clicks = true, childClicks = true;
    items[0]->getComponent().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // The knobs' ranges are their parameters'; the switch is checkable.
    for (size_t i = 0; i < knobRows.size(); ++i)
    {
        const auto range = items[3 + i]->getValueInterface()->getRange();
        ASSERT_TRUE (range.isValid());
        EXPECT_DOUBLE_EQ (range.getMinimumValue(), knobRows[i].range.start);
        EXPECT_DOUBLE_EQ (range.getMaximumValue(), knobRows[i].range.end);
        EXPECT_NEAR (range.getInterval(), knobRows[i].range.interval, 1e-7);
    }
    EXPECT_TRUE (items[2]->getCurrentState().isCheckable());
    EXPECT_FALSE (items[2]->getCurrentState().isChecked());
}

TEST_F (EditorAccessibilityTest, ValuesFollowTheHostsTextsAndUnits)
{
    setFromHost ("brightness", 0.25f);
    setFromHost ("attack", 100.0f);
    setFromHost ("release", 612.0f);
    setFromHost ("level", -6.5f);
    setFromHost ("ensemble", 1.0f);

    const auto items = root().getChildren();
    ASSERT_EQ (items.size(), 8u);

    const char* expected[]{"0.25", "100 ms", "612 ms", "-6.50 dB"};
    for (size_t i = 0; i < knobRows.size(); ++i)
    {
        EXPECT_EQ (valueText (*items[3 + i]), expected[i]);

        // The text before the unit is the one the host shows.
        const juce::String unit (knobRows[i].unit);
        const auto hostText = parameter (knobRows[i].id).getCurrentValueAsText();
        EXPECT_EQ (valueText (*items[3 + i]), unit.isEmpty() ? hostText : hostText + " " + unit);
        EXPECT_TRUE (juce::String (knobRows[i].label).endsWith (unit.isEmpty() ? "" : "(" + unit + ")"));
    }

    EXPECT_EQ (valueText (*items[2]), "On");
    EXPECT_TRUE (items[2]->getCurrentState().isChecked());

    // A value set by an accessibility client reaches the parameter.
    items[4]->getValueInterface()->setValueAsString ("40 ms");
    EXPECT_NEAR (valueOf ("attack"), 40.0f, 1e-4);
    items[6]->getValueInterface()->setValue (-20.0);
    EXPECT_NEAR (valueOf ("level"), -20.0f, 1e-4);
}

TEST_F (EditorAccessibilityTest, KeyboardNamesItsKeysAsItLabelsThem)
{
    auto* handler = keyboard().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);

    const auto keys = handler->getChildren();
    ASSERT_EQ (keys.size(), 37u); // notes 48 to 84

    auto& kb = dynamic_cast<juce::MidiKeyboardComponent&> (keyboard());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const int note = 48 + (int)i;
        SCOPED_TRACE (note);
        EXPECT_EQ (keys[i]->getRole(), Role::button);
        EXPECT_EQ (keys[i]->getTitle(), juce::MidiMessage::getMidiNoteName (note, true, true, 3));
        EXPECT_EQ (keys[i]->getComponent().getBounds(), kb.getRectangleForKey (note).getSmallestIntegerContainer());
        EXPECT_TRUE (keys[i]->getActions().contains (juce::AccessibilityActionType::press));
    }

    // The names of the keys that the keyboard labels.
    EXPECT_EQ (keys[0]->getTitle(), "C2");
    EXPECT_EQ (keys[1]->getTitle(), "C#2");
    EXPECT_EQ (keys[12]->getTitle(), "C3");
    EXPECT_EQ (keys[36]->getTitle(), "C5");
    EXPECT_EQ (kb.getOctaveForMiddleC(), 3);

    // Pressing a key plays its note for half a second; it then lets go.
    EXPECT_EQ (renderBlock(), 0.0f);
    ASSERT_TRUE (keys[12]->getActions().invoke (juce::AccessibilityActionType::press));
    const auto pressed = juce::Time::getMillisecondCounter();
    const auto waitUntil = [&] (juce::uint32 milliseconds, const std::function<bool()>& done)
    {
        while (!done() && juce::Time::getMillisecondCounter() - pressed < milliseconds)
            dispatchPendingMessages();
    };

    // A quarter of a second later, the note still sounds after more than its release time.
    waitUntil (250, [] { return false; });
    float held = 0.0f;
    for (int block = 0; block < 48000 / 2 / blockSize; ++block)
        held = renderBlock();
    EXPECT_GT (held, 0.0f) << "held";

    float last = 1.0f;
    waitUntil (3000, [&] { return (last = renderBlock()) == 0.0f; });
    EXPECT_EQ (last, 0.0f) << "released";
}

//==============================================================================
TEST_F (EditorAccessibilityTest, TabAndShiftTabMoveThroughTheControlsInReadingOrder)
{
    // Which stop holds the focus: a control, or a knob's value box (whose text editor then has it).
    const auto focusedStop = [this]() -> juce::String
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == &toggle())
            return "switch";
        if (focused == &keyboard())
            return "keyboard";
        for (int i = 0; i < 4; ++i)
        {
            if (focused == &knob (i))
                return knobRows[(size_t)i].label;
            if (focused != nullptr && (focused == &valueBox (i) || valueBox (i).isParentOf (focused)))
                return juce::String (knobRows[(size_t)i].label) + " box";
        }
        return focused == nullptr ? "nothing" : "something else";
    };

    // The window's first stop takes the focus as a host's window gives it.
    editor->grabKeyboardFocus();
    std::vector<juce::String> forwards{focusedStop()};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
        forwards.push_back (focusedStop());
    }

    const std::vector<juce::String> expected{"switch",
                                             "Brilliance",
                                             "Brilliance box",
                                             "Attack (ms)",
                                             "Attack (ms) box",
                                             "Release (ms)",
                                             "Release (ms) box",
                                             "Level (dB)",
                                             "Level (dB) box",
                                             "keyboard",
                                             "switch"};
    EXPECT_EQ (forwards, expected);

    std::vector<juce::String> backwards{focusedStop()};
    for (int i = 0; i < 10; ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        backwards.push_back (focusedStop());
    }
    EXPECT_EQ (backwards, std::vector<juce::String> (expected.rbegin(), expected.rend()));

    // The value box reached by Tab is open for typing, named after its knob, with the host's text.
    auto& attackBox = dynamic_cast<juce::Label&> (valueBox (1));
    knob (1).grabKeyboardFocus();
    press (juce::KeyPress (juce::KeyPress::tabKey));
    auto* typing = attackBox.getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    ASSERT_NE (typing->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (typing->getAccessibilityHandler()->getTitle(), "Attack (ms)");
    EXPECT_EQ (typing->getAccessibilityHandler()->getRole(), Role::editableText);
    EXPECT_EQ (typing->getText(), "24");

    // Escape closes it unchanged; the value box keeps the focus, and Tab goes on from there.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    dispatchPendingMessages();
    EXPECT_EQ (attackBox.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (focusedStop(), "Attack (ms) box");
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedStop(), "Release (ms)");
}

TEST_F (EditorAccessibilityTest, KnobKeysChangeTheValueEachAsOneHostGesture)
{
    struct Case
    {
        int knob;
        float from;
        juce::KeyPress key;
        int presses;
        float expected;
    };

    using K = juce::KeyPress;
    // A fine step is a hundredth of the travel (the knob's skew included) on the parameter's
    // interval, a coarse one a tenth; a step that the interval would round away is one interval.
    const Case cases[]{{1, 24.0f, K (K::upKey), 5, 29.0f},
                       {1, 24.0f, K (K::downKey), 1, 23.0f},
                       {1, 5.0f, K (K::rightKey), 1, 6.0f},
                       {1, 24.0f, K (K::homeKey), 1, 5.0f},
                       {2, 150.0f, K (K::endKey), 1, 800.0f},
                       {3, -12.0f, K (K::pageUpKey), 1, -8.4f},
                       {3, -12.0f, K (K::pageDownKey), 2, -19.2f},
                       {3, -12.0f, K (K::leftKey), 1, -12.36f},
                       {0, 0.6f, K (K::upKey), 3, 0.63f},
                       {0, 0.99f, K (K::pageUpKey), 1, 1.0f}};

    struct Recorder final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { events.push_back ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
        std::vector<std::string> events;
    };

    for (const auto& c : cases)
    {
        const auto& row = knobRows[(size_t)c.knob];
        SCOPED_TRACE (std::string (row.label) + " " + c.key.getTextDescription().toStdString());
        setFromHost (row.id, c.from);
        knob (c.knob).grabKeyboardFocus();

        Recorder recorder;
        parameter (row.id).addListener (&recorder);
        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE (press (c.key));
        parameter (row.id).removeListener (&recorder);

        EXPECT_NEAR (valueOf (row.id), c.expected, 1e-4);
        EXPECT_NEAR (knob (c.knob).getValue(), c.expected, 1e-4);

        std::vector<std::string> gestures;
        for (int i = 0; i < c.presses; ++i)
            gestures.insert (gestures.end(), {"begin", "value", "end"});
        EXPECT_EQ (recorder.events, gestures);
    }

    // At its end a knob takes the key and sends nothing; keys with modifiers are left to others.
    setFromHost ("release", 800.0f);
    knob (2).grabKeyboardFocus();
    Recorder recorder;
    parameter ("release").addListener (&recorder);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (knob (2).keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0)));
    parameter ("release").removeListener (&recorder);
    EXPECT_TRUE (recorder.events.empty());
}

// Closed while one of its controls has the focus (as a window closes), the editor passes the
// focus from control to control as they go, safely.
TEST_F (EditorAccessibilityTest, ClosesSafelyWithAControlFocused)
{
    for (const auto focus : {4, 0, 5})
    {
        editor->getChildComponent (focus)->grabKeyboardFocus();
        press (juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (editor->hasKeyboardFocus (true));
        editor.reset();
        EXPECT_EQ (window->getNumChildComponents(), 0);

        editor.reset (processor->createEditorIfNeeded());
        window->addAndMakeVisible (*editor);
    }
}

TEST_F (EditorAccessibilityTest, SpaceAndReturnToggleTheSwitch)
{
    toggle().grabKeyboardFocus();

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    dispatchPendingMessages();
    EXPECT_EQ (valueOf ("ensemble"), 1.0f);

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (valueOf ("ensemble"), 0.0f);
}

//==============================================================================
TEST_F (EditorAccessibilityTest, FocusRingShowsWhereTheFocusIsWhileTheKeyboardIsInUse)
{
    auto* trumpetEditor = dynamic_cast<tromvale::TrumpetEditor*> (editor.get());
    ASSERT_NE (trumpetEditor, nullptr);
    const auto atRest = editor->createComponentSnapshot (editor->getLocalBounds());

    const juce::Colour cream (0xffffdea2), background (0xff18282b);
    const auto ringLeftOf = [] (juce::Rectangle<int> r) { return juce::Point<int> (r.getX() - 4, r.getCentreY()); };
    const auto pixel = [this] (juce::Point<int> p)
    { return editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (p.x, p.y); };

    // Focus given as a window's activation gives it shows no ring until a key is pressed; Tabbed
    // to, a control has a cream ring around it, and only there.
    toggle().grabKeyboardFocus();
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), nullptr);
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), &knob (0));
    EXPECT_EQ (pixel (ringLeftOf (knob (0).getBounds())), cream);
    EXPECT_EQ (pixel (ringLeftOf (knob (1).getBounds())), background);

    // A knob's value box is within the knob's ring (its text editor outlines itself); Shift+Tab
    // into a value box from the next knob rings that knob.
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (valueBox (0).hasKeyboardFocus (true));
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), &knob (0));
    press (juce::KeyPress (juce::KeyPress::tabKey));
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (valueBox (0).hasKeyboardFocus (true));
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), &knob (0));

    keyboard().grabKeyboardFocus();
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), &keyboard());
    EXPECT_EQ (pixel (ringLeftOf (keyboard().getBounds())), cream);

    // A click focuses without a ring; the picture is the one at rest.
    window->click (knob (2).getBounds().getCentre().toFloat());
    EXPECT_TRUE (knob (2).hasKeyboardFocus (false));
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), nullptr);

    const auto afterClick = editor->createComponentSnapshot (editor->getLocalBounds());
    int differing = 0;
    for (int y = 0; y < atRest.getHeight(); ++y)
        for (int x = 0; x < atRest.getWidth(); ++x)
            differing += atRest.getPixelAt (x, y) != afterClick.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // With the focus gone, no ring.
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_NE (trumpetEditor->getFocusRingTarget(), nullptr);
    juce::Component::unfocusAllComponents();
    EXPECT_EQ (trumpetEditor->getFocusRingTarget(), nullptr);
}
} // namespace
