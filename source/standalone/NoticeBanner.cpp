#include "NoticeBanner.h"

namespace tromvale
{
namespace
{
constexpr float fontHeight = 14.0f;
constexpr int padding = 8;
constexpr int buttonWidth = 76;
constexpr int buttonHeight = 24;
constexpr int maxLines = 4;
} // namespace

NoticeBanner::NoticeBanner (juce::ResizableWindow& w) : window (w)
{
    setTitle ("Notice");

    message.setFont (juce::Font (fontHeight));
    message.setColour (juce::Label::textColourId, juce::Colour (palette::cream));
    message.setJustificationType (juce::Justification::centredLeft);
    message.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (message);

    dismissButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::background));
    dismissButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::cream));
    dismissButton.setColour (juce::ComboBox::outlineColourId, juce::Colour (edgeColour));
    dismissButton.setTooltip ("Dismiss this notice (Esc)");
    dismissButton.setWantsKeyboardFocus (false);
    dismissButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (dismissButton);

    setAlwaysOnTop (true);
    window.juce::Component::addChildComponent (this);
    window.addComponentListener (this);
    window.addKeyListener (this);
}

NoticeBanner::~NoticeBanner()
{
    window.removeKeyListener (this);
    window.removeComponentListener (this);
    window.juce::Component::removeChildComponent (this);
}

void NoticeBanner::add (const juce::String& text)
{
    notices.add (text);
    update();
}

juce::String NoticeBanner::current() const
{
    return notices.isEmpty() ? juce::String() : notices[0];
}

void NoticeBanner::dismiss()
{
    notices.remove (0);
    update();
}

void NoticeBanner::update()
{
    message.setText (current(), juce::dontSendNotification);
    setDescription (current());
    setVisible (!notices.isEmpty());
    componentMovedOrResized (window, false, true);
    repaint();
}

void NoticeBanner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (edgeColour));
    g.fillRect (getLocalBounds().removeFromBottom (2));
}

void NoticeBanner::resized()
{
    auto area = getLocalBounds().reduced (padding).withTrimmedBottom (2);
    dismissButton.setBounds (area.removeFromRight (buttonWidth).withSizeKeepingCentre (buttonWidth, buttonHeight));
    message.setBounds (area.withTrimmedRight (padding));
}

// Across the top of the window's content, as tall as the notice's lines need (up to maxLines, laid
// out as the label lays them out).
void NoticeBanner::componentMovedOrResized (juce::Component&, bool, bool)
{
    const auto content = window.getContentComponentBorder().subtractedFrom (window.getLocalBounds());
    const auto textWidth = content.getWidth() - 3 * padding - buttonWidth - message.getBorderSize().getLeftAndRight();
    juce::GlyphArrangement lines;
    lines.addFittedText (message.getFont(),
                         current(),
                         0.0f,
                         0.0f,
                         (float)juce::jmax (1, textWidth),
                         message.getFont().getHeight() * (float)maxLines,
                         juce::Justification::topLeft,
                         maxLines,
                         1.0f);
    const auto textHeight =
        (int)std::ceil (lines.getBoundingBox (0, -1, true).getHeight()) + message.getBorderSize().getTopAndBottom();
    setBounds (content.withHeight (juce::jmax (buttonHeight, textHeight) + 2 * padding + 2));
}

bool NoticeBanner::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress::escapeKey || notices.isEmpty())
        return false;

    dismiss();
    return true;
}
} // namespace tromvale
