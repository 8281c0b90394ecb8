// The editor without a window: its children, their bindings to the parameters, the on-screen
// keyboard's path into the audio, and the painted panel rendered into images.

#include "TrumpetEditor.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using tromvale::TrumpetEditor;
using tromvale::test::dispatchPendingMessages;
using tromvale::test::HeadlessWindow;

constexpr int editorWidth = 620;
constexpr int editorHeight = 370;

// Image checks compare with these colours exactly. isBlendOf also divides by the difference in red
// between the background and an ink, so the two must not share a red value.
const juce::Colour background (0xff18282b);
const juce::Colour cream (0xffffdea2);
const juce::Colour brass (0xffd6a650);
const juce::Colour knobFill (0xffffc96c);

// The knobs' parameters, in the editor's order.
const auto& knobCases = tromvale::parameters::knobs;

// Knobs are 130 wide and start 145 apart, which leaves gaps of 15: the first spans x 28 to 158 and
// the last 463 to 593.
juce::Rectangle<int> knobBounds (int i)
{
    return {28 + 145 * i, 141, 130, 87};
}

// Same columns as the knobs. A knob ends at y 228, so its caption starts 2 pixels below it.
juce::Rectangle<int> captionBox (int i)
{
    return {28 + 145 * i, 230, 130, 25};
}

// Gives each test a fresh, prepared processor with its editor open and no window. The accessors
// find the editor's children by index, so they depend on the child order: four knobs, the toggle,
// then the keyboard.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, blockSize);
        openEditor();
    }

    void openEditor()
    {
        // createEditorIfNeeded returns the open editor if there is one, and reset would then
        // delete the very object it keeps. Call closeEditor first when reopening.
        editor.reset (processor->createEditorIfNeeded());
        editor->setVisible (true); // as a host shows it; hit-testing needs a visible editor
    }
    void closeEditor() { editor.reset(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->paramID == id)
                return *ranged;

        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    // Goes through the parameter's 0..1 value and back, so the result carries a rounding error;
    // most comparisons allow a tolerance.
    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setFromHost (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        // The notifying setter is what informs the parameter's listeners, and the editor's
        // attachments are among them.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // A child of another type makes the reference cast throw std::bad_cast, which fails the test
    // rather than reading the wrong control.
    juce::Slider& knob (int i) { return dynamic_cast<juce::Slider&> (*editor->getChildComponent (i)); }
    juce::ToggleButton& toggle() { return dynamic_cast<juce::ToggleButton&> (*editor->getChildComponent (4)); }
    juce::MidiKeyboardComponent& keyboard()
    {
        return dynamic_cast<juce::MidiKeyboardComponent&> (*editor->getChildComponent (5));
    }

    // Renders one block with the given MIDI and returns the largest absolute sample.
    float renderBlock (juce::MidiBuffer midi = {})
    {
        // The MIDI comes in by value because processBlock may change the buffer it is given; the
        // caller's copy stays as it was.
        juce::AudioBuffer<float> buffer (2, blockSize);
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, blockSize);
    }

    // The editor's own panel, without its child controls.
    juce::Image paintPanel()
    {
        // The image starts out transparent, so a pixel the editor leaves unpainted does not equal
        // the background colour and is noticed by the image checks.
        juce::Image image (juce::Image::ARGB, editorWidth, editorHeight, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    static constexpr int blockSize = 256;
    // Declared before the editor and therefore destroyed after it: an editor refers to its
    // processor and must go first.
    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (EditorTest, IsAFixedSizePanelThatNeverResizes)
{
    ASSERT_NE (dynamic_cast<TrumpetEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (editor->getWidth(), editorWidth);
    EXPECT_EQ (editor->getHeight(), editorHeight);
    EXPECT_FALSE (editor->isResizable());
    // The editor installs no look of its own, neither on itself nor through a parent.
    EXPECT_EQ (&editor->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST_F (EditorTest, ChildrenInOrderAtFixedBoundsWhateverTheEditorSize)
{
    // The controls, then the texts that accessibility clients read over the painted title and
    // subtitle.
    ASSERT_EQ (editor->getNumChildComponents(), 8);

    const auto expectBounds = [this]
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (knob (i).getBounds(), knobBounds (i)) << "knob " << i;

        EXPECT_EQ (toggle().getBounds(), juce::Rectangle<int> (26, 102, 260, 27));
        EXPECT_EQ (keyboard().getBounds(), juce::Rectangle<int> (26, 275, 568, 74));
        EXPECT_EQ (editor->getChildComponent (6)->getBounds(), juce::Rectangle<int> (26, 17, 350, 42));
        EXPECT_EQ (editor->getChildComponent (7)->getBounds(), juce::Rectangle<int> (28, 62, 360, 24));

        for (auto* child : editor->getChildren())
            EXPECT_TRUE (child->isVisible());
    };

    expectBounds();

    // The layout takes nothing from the current size.
    editor->setSize (900, 500);
    expectBounds();
    editor->setSize (300, 200);
    expectBounds();

    // No two children overlap.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b)
            EXPECT_FALSE (
                editor->getChildComponent (a)->getBounds().intersects (editor->getChildComponent (b)->getBounds()))
                << a << " and " << b;
}

TEST_F (EditorTest, KnobsAreRotaryWithEditableValueBoxesAndTakeTheirParameters)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& expected = knobCases[(size_t)i];
        auto& k = knob (i);
        SCOPED_TRACE (expected.label);

        EXPECT_EQ (k.getName(), expected.label);
        EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (k.isTextBoxEditable());
        EXPECT_EQ (k.getTextBoxWidth(), 90);
        EXPECT_EQ (k.getTextBoxHeight(), 24);
        EXPECT_EQ (k.findColour (juce::Slider::rotarySliderFillColourId), knobFill);

        // Only the fill colour is set on the knob; the rest is the default look.
        EXPECT_FALSE (k.isColourSpecified (juce::Slider::rotarySliderOutlineColourId));
        EXPECT_FALSE (k.isColourSpecified (juce::Slider::thumbColourId));
        EXPECT_FALSE (k.isColourSpecified (juce::Slider::textBoxTextColourId));

        // Range, default and value texts come from the parameter through the attachment.
        auto& p = parameter (expected.id);
        EXPECT_DOUBLE_EQ (k.getMinimum(), expected.range.start);
        EXPECT_DOUBLE_EQ (k.getMaximum(), expected.range.end);
        // The attachment sets the double-click value from the parameter's default, by way of 0..1,
        // hence the tolerance.
        EXPECT_NEAR (k.getDoubleClickReturnValue(), expected.defaultValue, 1e-6);
        // Compares the knob's own text function with the parameter's text, so units and decimals
        // have to agree too.
        EXPECT_EQ (k.getTextFromValue (k.getValue()), p.getCurrentValueAsText());
        EXPECT_EQ (p.getName (100), expected.label);
    }
}

TEST_F (EditorTest, ToggleAndKeyboardSettings)
{
    EXPECT_EQ (toggle().getButtonText(), tromvale::parameters::ensemble.label);
    EXPECT_TRUE (toggle().getClickingTogglesState());

    auto& kb = keyboard();
    EXPECT_EQ (kb.getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
    EXPECT_EQ (kb.getRangeStart(), 48);
    EXPECT_EQ (kb.getRangeEnd(), 84);
    EXPECT_EQ (kb.getLowestVisibleKey(), 48);
    EXPECT_FLOAT_EQ (kb.getKeyWidth(), 21.0f);

    // 22 white keys of 21 pixels: notes 48 to 84 span the first 462 of the 568 pixels.
    EXPECT_FLOAT_EQ (kb.getTotalKeyboardWidth(), 462.0f);
}

//==============================================================================
TEST_F (EditorTest, NewEditorShowsTheCurrentValues)
{
    // Closed before the values change, so the new editor can get them only from the parameters
    // while it is being built.
    closeEditor();
    const std::array<float, 4> values{0.25f, 100.0f, 600.0f, -20.0f};

    for (size_t i = 0; i < 4; ++i)
        setFromHost (knobCases[i].id, values[i]);
    setFromHost ("ensemble", 1.0f);

    openEditor();

    // This shows that knob and parameter agree, but would also pass if neither had moved; the
    // check of knob 1 against 100 rules that out.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (knob (i).getValue(), valueOf (knobCases[(size_t)i].id), 1e-4) << i;
    EXPECT_NEAR (knob (1).getValue(), 100.0, 1e-3);
    EXPECT_TRUE (toggle().getToggleState());
}

TEST_F (EditorTest, TurningAKnobOrClickingTheToggleSetsTheParameter)
{
    const std::array<double, 4> targets{0.9, 150.0, 45.0, -3.0};

    for (int i = 0; i < 4; ++i)
    {
        // The synchronous notification runs the attachment's listener inside setValue, so the
        // parameter can be read on the next line.
        knob (i).setValue (targets[(size_t)i], juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (knobCases[(size_t)i].id), targets[(size_t)i], 1e-3) << i;
    }

    ASSERT_FALSE (toggle().getToggleState());
    // triggerClick only posts a message. The toggle changes when the pending messages are
    // dispatched, so a check before that would see the old state.
    toggle().triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (toggle().getToggleState());
    EXPECT_EQ (valueOf ("ensemble"), 1.0f);

    toggle().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (valueOf ("ensemble"), 0.0f);
}

TEST_F (EditorTest, HostChangesMoveTheControls)
{
    // From the message thread the controls follow at once.
    setFromHost ("release", 420.0f);
    setFromHost ("ensemble", 1.0f);
    EXPECT_NEAR (knob (2).getValue(), 420.0, 1e-3);
    EXPECT_TRUE (toggle().getToggleState());

    // From another thread (automation on the audio thread) they follow on the message thread,
    // within a tick of the editor's timer (a 30th of a second).
    std::thread automation (
        [this]
        {
            setFromHost ("brightness", 0.1f);
            setFromHost ("level", -30.0f);
            setFromHost ("ensemble", 0.0f);
        });
    automation.join();

    for (int i = 0; i < 100 && toggle().getToggleState(); ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (10);
    }

    EXPECT_NEAR (knob (0).getValue(), 0.1, 1e-4);
    EXPECT_NEAR (knob (3).getValue(), -30.0, 1e-4);
    EXPECT_FALSE (toggle().getToggleState());
}

TEST_F (EditorTest, TypingIntoAValueBoxSetsTheParameter)
{
    struct Case
    {
        int knob;
        const char* typed;
        float expected;
    };

    // Out-of-range entries are clamped to the parameter's range.
    const Case cases[]{{0, "0.25", 0.25f},
                       {1, "80", 80.0f},
                       {2, "400", 400.0f},
                       {3, "-6.5", -6.5f},
                       {3, "-100", -36.0f},
                       {1, "9999", 180.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The value box is a Label among the slider's children and has no accessor, so it is found
        // by its type.
        juce::Label* box = nullptr;

        for (auto* child : knob (c.knob).getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;

        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isEditable());

        // Opens the label's text editor, which exists only until hideEditor; that is why it is
        // fetched again for setText.
        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText (c.typed);
        // The argument false means the typed text is kept rather than discarded, as when the user
        // presses return.
        box->hideEditor (false);

        EXPECT_NEAR (valueOf (knobCases[(size_t)c.knob].id), c.expected, 1e-4);
    }
}

TEST_F (EditorTest, ClosingAndReopeningChangesNothing)
{
    knob (1).setValue (66.0, juce::sendNotificationSync);
    setFromHost ("ensemble", 1.0f);

    juce::MemoryBlock before;
    processor->getStateInformation (before);

    // Building an editor connects each control to its parameter. Three rounds, compared through
    // the saved state, would show a control that writes its own value back, or a small drift that
    // adds up.
    for (int round = 0; round < 3; ++round)
    {
        closeEditor();
        openEditor();
    }

    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_NEAR (knob (1).getValue(), 66.0, 1e-3);
    EXPECT_TRUE (toggle().getToggleState());
}

// Adds a headless window around the editor, through which mouse events arrive at editor
// coordinates. A test here must not close the editor while the window exists.
class EditorMouseTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        // The window goes first, while the editor it was built on is still alive.
        window.reset();
        EditorTest::TearDown();
    }

    // A point near the bottom of a key (white keys are longer than black ones), in editor pixels.
    juce::Point<float> keyPoint (int note)
    {
        // The key's rectangle is relative to the keyboard, so the keyboard's position is added.
        // Note 60 is the eighth white key, x 147 to 168, so its point is 157.5 + 26 = 183.5 across
        // and 74 - 6 + 275 = 343 down.
        const auto key = keyboard().getRectangleForKey (note);
        return juce::Point<float> (key.getCentreX(), key.getBottom() - 6.0f) + keyboard().getPosition().toFloat();
    }

    juce::Image keyboardPicture() { return keyboard().createComponentSnapshot (keyboard().getLocalBounds()); }

    juce::Colour keyColour (const juce::Image& picture, int note)
    {
        // The snapshot holds the keyboard alone, so the offset that keyPoint added is taken off
        // again.
        const auto at = keyPoint (note) - keyboard().getPosition().toFloat();
        return picture.getPixelAt ((int)at.x, (int)at.y);
    }

    std::unique_ptr<HeadlessWindow> window;
};

TEST_F (EditorMouseTest, AClickedKeySoundsInTheNextBlockWithoutHostMidi)
{
    // Silence before the click shows that the sound in the next block comes from the key.
    EXPECT_EQ (renderBlock(), 0.0f);

    window->mouse (keyPoint (60), true);
    EXPECT_GT (renderBlock(), 0.0f);

    // Releasing the key lets the note die away within the longest release.
    window->mouse (keyPoint (60), false);
    // Starts above zero so that the loop is entered. It stops at the first silent block, or after
    // 187 blocks, just under one second at 48 kHz.
    float last = 1.0f;
    for (int block = 0; block < 48000 / blockSize && last > 0.0f; ++block)
        last = renderBlock();
    // Exact zero is required: the note has to end, not merely become very quiet.
    EXPECT_EQ (last, 0.0f);
}

TEST_F (EditorMouseTest, KeysCoverNotes48To84Only)
{
    auto& kb = keyboard();
    // Low enough to lie beneath the black keys, so x alone decides which white key is hit.
    const float y = (float)kb.getHeight() - 4.0f;

    // White keys are 21 wide: x 1 is in the first, 22 in the second (50), 461 in the last, which
    // runs from 441 to 462. From there on no key is hit, reported as -1.
    const std::pair<float, int> cases[]{{1.0f, 48}, {22.0f, 50}, {461.0f, 84}, {463.0f, -1}, {560.0f, -1}};
    for (const auto& [x, note] : cases)
        EXPECT_EQ (kb.getNoteAndVelocityAtPosition ({x, y}).note, note) << x;
    // x 21 is the border between the first two white keys, and near the top the black key between
    // them covers it.
    EXPECT_EQ (kb.getNoteAndVelocityAtPosition ({21.0f, 10.0f}).note, 49) << "black key";

    // A click on the empty strip right of the last key plays nothing.
    window->mouse (kb.getPosition().toFloat() + juce::Point<float> (520.0f, y), true);
    EXPECT_EQ (renderBlock(), 0.0f);
}

TEST_F (EditorMouseTest, ClickingTheToggleAndDraggingAKnobSetTheParameters)
{
    window->click (toggle().getBounds().getCentre().toFloat());
    EXPECT_EQ (valueOf ("ensemble"), 1.0f);

    // Dragging the level knob upwards raises the level.
    const auto centre = knob (3).getBounds().getCentre().toFloat();
    // Press, move with the button down, release. Up is towards smaller y, so the 40 pixels are
    // subtracted.
    window->mouse (centre, true);
    window->mouse (centre - juce::Point<float> (0.0f, 40.0f), true);
    window->mouse (centre - juce::Point<float> (0.0f, 40.0f), false);
    EXPECT_GT (valueOf ("level"), -12.0f);
    EXPECT_NEAR (valueOf ("level"), knob (3).getValue(), 1e-4);
}

TEST_F (EditorMouseTest, HostNotesShowAsPressedKeys)
{
    // The reference picture for all comparisons below, so the test needs no knowledge of the key
    // colours.
    const auto idle = keyboardPicture();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 62, 0.8f), 0);
    EXPECT_GT (renderBlock (midi), 0.0f);

    // A snapshot paints the keyboard afresh from its current state, so no messages have to be
    // dispatched first.
    const auto held = keyboardPicture();
    EXPECT_NE (keyColour (held, 62), keyColour (idle, 62));
    // The neighbouring white keys must keep their idle colour, so a change that tints the whole
    // keyboard does not pass.
    EXPECT_EQ (keyColour (held, 64), keyColour (idle, 64));
    EXPECT_EQ (keyColour (held, 60), keyColour (idle, 60));

    // renderBlock worked on a copy, so the note-on is still in here and would be played again
    // together with the note-off.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (3, 62), 0);
    renderBlock (midi);
    EXPECT_EQ (keyColour (keyboardPicture(), 62), keyColour (idle, 62));
}

//==============================================================================
// Whether a pixel is the background blended towards ink (anti-aliased edges included).
bool isBlendOf (juce::Colour pixel, juce::Colour ink)
{
    // The red channel gives the blend amount, and green and blue must then fit it within 3 levels
    // of rounding. For brass, red runs from 24 to 214: a pixel with red 119 is half ink, so its
    // green should be near 103 and its blue near 61.5.
    const float dr = (float)ink.getRed() - (float)background.getRed();
    const float amount = ((float)pixel.getRed() - (float)background.getRed()) / dr;

    const auto near = [amount] (juce::uint8 got, juce::uint8 from, juce::uint8 to)
    { return std::abs ((float)got - ((float)from + amount * ((float)to - (float)from))) <= 3.0f; };

    return amount >= -0.01f && amount <= 1.01f && near (pixel.getGreen(), background.getGreen(), ink.getGreen()) &&
           near (pixel.getBlue(), background.getBlue(), ink.getBlue());
}

// A blended pixel adds to neither count but does widen the extent, so the extent includes soft
// edges.
struct Ink
{
    int exact = 0; // pixels exactly in the ink colour
    int other = 0; // pixels that are not a blend of background and ink
    juce::Rectangle<int> extent;
};

// Looks only inside the box, so ink that spills over its edge goes unseen here;
// NothingIsPaintedOutsideThePanelsItems covers that.
Ink inkIn (const juce::Image& image, juce::Rectangle<int> box, juce::Colour ink)
{
    Ink result;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // Background pixels are skipped first, which leaves the extent empty when nothing was
            // drawn.
            if (pixel == background)
                continue;

            result.extent =
                result.extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : result.extent.getUnion ({x, y, 1, 1});
            if (pixel == ink)
                ++result.exact;
            else if (!isBlendOf (pixel, ink))
                ++result.other;
        }

    return result;
}

const juce::Rectangle<int> titleBox (26, 17, 350, 42);
const juce::Rectangle<int> subtitleBox (28, 62, 360, 24);
const juce::Rectangle<int> trumpetBox (422, 38, 154, 54); // x 422 to 576, y 38 to 91.5

juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}

// The advance width of a text in a font, as the editor's drawText lays it out.
float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// Text needs a font on the system: the default sans-serif name resolves to an installed face.
TEST (EditorFonts, DefaultSansSerifTypefaceIsInstalled)
{
    const auto font = makeFont (15.0f);
    const auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    // The name of the resolved face, not the placeholder name, has to be among the installed ones.
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (typeface->getName())) << typeface->getName();

    // A face without usable glyphs would pass the checks above but give the text little or no
    // width.
    EXPECT_GT (textWidth (font, "Tromvale"), 40.0f);
}

TEST_F (EditorTest, TextsAreDrawnInTheirBoxesFontsAndColours)
{
    struct Text
    {
        const char* text;
        juce::Rectangle<int> box;
        juce::Font font;
        bool centred; // otherwise left-justified; always vertically centred
        juce::Colour ink;
    };

    const auto panel = paintPanel();
    const auto title = makeFont (32.0f, juce::Font::bold), subtitle = makeFont (15.0f), caption = makeFont (14.0f);
    std::vector<Text> texts{{"Tromvale", titleBox, title, false, cream},
                            {"BRIV  /  Trumpet instrument", subtitleBox, subtitle, false, cream}};
    for (int i = 0; i < 4; ++i)
        texts.push_back ({knobCases[(size_t)i].label, captionBox (i), caption, true, brass});

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        const auto ink = inkIn (panel, t.box, t.ink);

        // Only the text's colour blended into the background: captions are brass, never cream.
        EXPECT_GT (ink.exact, 0);
        EXPECT_EQ (ink.other, 0);

        // Every text fits its box, so none ends in an ellipsis.
        EXPECT_LT (textWidth (t.font, t.text), (float)t.box.getWidth());

        // Size and style: the inked width is the text's advance width within the side bearings.
        EXPECT_NEAR (ink.extent.getWidth(), textWidth (t.font, t.text), 2.5f);
        // Together the two bounds catch a font of the wrong size: capitals and tall letters fill
        // more than 0.55 of the line height, and no text fills all of it.
        EXPECT_GT (ink.extent.getHeight(), t.font.getHeight() * 0.55f);
        EXPECT_LT (ink.extent.getHeight(), t.font.getHeight());

        if (t.centred)
            EXPECT_NEAR (ink.extent.toFloat().getCentreX(), t.box.toFloat().getCentreX(), 1.0f);
        else
            EXPECT_LE (ink.extent.getX() - t.box.getX(), 2);

        // Vertically centred: the font's line sits in the middle of the box, so letters without
        // descenders end on its baseline.
        const float lineTop = (float)t.box.getY() + ((float)t.box.getHeight() - t.font.getHeight()) * 0.5f;
        const float baseline = lineTop + t.font.getAscent();
        EXPECT_GE ((float)ink.extent.getY(), lineTop - 1.0f);
        // These characters may reach below the baseline, so for texts that contain one only the
        // lower limit of the line is checked.
        if (juce::String (t.text).containsAnyOf ("pqgjy()/,"))
            EXPECT_LE ((float)ink.extent.getBottom(), baseline + t.font.getDescent() + 1.0f);
        else
            EXPECT_NEAR ((float)ink.extent.getBottom() - 1.0f, baseline, 1.0f) << "last inked row";
    }
}

TEST_F (EditorTest, TrumpetIsBrassAlongTheTubingBellAndValves)
{
    const auto panel = paintPanel();

    // Points chosen well inside a stroke or well clear of one, because the colours are compared
    // exactly and a soft edge would match neither.
    struct Spot
    {
        int x, y;
        bool brassHere;
        const char* what;
    };

    const Spot spots[]{
        {428, 44, true, "upper tube"},
        {498, 45, true, "upper tube, into the bend"},
        {513, 66, true, "right bend"},
        {470, 88, true, "lower tube"},
        {435, 76, true, "left bend"},
        {520, 64, true, "middle tube"},
        {531, 64, true, "middle tube entering the bell"},
        {570, 64, true, "bell"},
        {574, 42, true, "bell's upper lip"},
        {574, 86, true, "bell's lower lip"},
        {463, 56, true, "first valve stem"},
        {480, 72, true, "second valve stem"},
        {497, 56, true, "third valve stem"},
        {502, 44, true, "third valve cap"},
        {488, 54, false, "between the valves"},
        {471, 76, false, "inside the loop"},
        {540, 80, false, "under the bell"},
        {560, 48, false, "above the flare"},
        {418, 44, false, "left of the tubing"},
    };

    for (const auto& s : spots)
    {
        const auto pixel = panel.getPixelAt (s.x, s.y);
        EXPECT_EQ (pixel == brass, s.brassHere) << s.what << " at " << s.x << ", " << s.y;
        if (!s.brassHere)
        {
            // Being different from brass is not enough, since a partly covered pixel is too; an
            // empty spot has to be plain background.
            EXPECT_EQ (pixel, background) << s.what;
        }
    }

    // Between the upper and the middle tube, left of the bend, only the three valve stems cross,
    // at whole pixels.
    for (int x = trumpetBox.getX(); x < 505; ++x)
    {
        // Each stem is 5 pixels wide and they start 17 apart: 461 to 465, 478 to 482 and 495 to
        // 499. The exact match also rules out blended pixels at their sides.
        const bool onStem = (x >= 461 && x < 466) || (x >= 478 && x < 483) || (x >= 495 && x < 500);
        EXPECT_EQ (panel.getPixelAt (x, 55), onStem ? brass : background) << "x " << x;
    }

    const auto ink = inkIn (panel, trumpetBox, brass);
    EXPECT_EQ (ink.other, 0);
    // The drawing has to touch all four sides of the box. The half-covered row 91 counts because
    // blended pixels extend the extent, which makes the height 54.
    EXPECT_EQ (ink.extent, trumpetBox);
}

TEST_F (EditorTest, NothingIsPaintedOutsideThePanelsItems)
{
    // Child controls are not in this picture, so the areas of the knobs, the toggle and the
    // keyboard must be bare background as well.
    const auto panel = paintPanel();
    juce::RectangleList<int> painted;
    painted.add (titleBox);
    painted.add (subtitleBox);
    painted.add (trumpetBox);
    for (int i = 0; i < 4; ++i)
        painted.add (captionBox (i));

    // Counting, rather than checking pixel by pixel, gives one failure with the size of the
    // problem instead of thousands of messages.
    int stray = 0;
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            if (!painted.containsPoint ({x, y}) && panel.getPixelAt (x, y) != background)
                ++stray;

    EXPECT_EQ (stray, 0);
}

TEST_F (EditorTest, EveryPaintDrawsTheSamePicture)
{
    const auto first = paintPanel();

    // Changes what a painted panel might pick up: parameter values, a sounding note and the
    // editor's size.
    setFromHost ("brightness", 0.0f);
    setFromHost ("attack", 180.0f);
    setFromHost ("level", 0.0f);
    setFromHost ("ensemble", 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 0);
    renderBlock (midi);
    // paintPanel keeps its image at 620 by 370, so after this the same area is compared even
    // though the editor is larger.
    editor->setSize (800, 480);

    const auto later = paintPanel();
    int differing = 0;
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            differing += first.getPixelAt (x, y) != later.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}
} // namespace
