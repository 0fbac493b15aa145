/*
 * Lays out and paints the save form from two ends: resized() stacks the fields downwards from the
 * top, while hintArea() and the buttons are measured up from the bottom. The description field
 * takes up the slack between them, and messageArea() uses the gap left under the last visible
 * field. Lengths go through R() or scale(), so the panel needs its width before any of this gives
 * useful numbers. resized() also stores lockArea, which paint() reads for the padlock. The
 * counters change when their update methods are called, not by themselves.
 */
#include "browser/SavePanel.h"

#include "dsp/util/IntegerMath.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

BrowserSavePanel::BrowserSavePanel()
{
    // Return and Escape pass on to the parent instead of ending in the text field.
    for (auto* editor : {&nameEditor, &descriptionEditor, &tagsEditor})
        editor->setEscapeAndReturnKeysConsumed (false);
    nameEditor.setSelectAllWhenFocused (true);

    for (auto* counter : {&descriptionCounter, &tagsCounter})
    {
        counter->setJustificationType (juce::Justification::centredRight);
        counter->setInterceptsMouseClicks (false, false);
    }

    // Clicking a button leaves the keyboard focus where it was, for example in the name field.
    for (auto* button : {&okButton, &cancelButton})
    {
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setWantsKeyboardFocus (false);
    }

    setVisible (false);
}

BrowserSavePanel::~BrowserSavePanel()
{
    // The look-and-feels are members of this panel, so the buttons let go of them before the
    // members are destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

int BrowserSavePanel::R (double designLength) const noexcept
{
    return (int) k4748dsp::roundHalfToEven (designLength * scale());
}

// At width 480 a one-line hint starts 52 above the bottom and is 16 high. A wider hint starts at
// 67 and is 31 high: it grows upwards, so its lower edge stays 36 above the bottom, clear of the
// buttons, whose top is at 34.
juce::Rectangle<int> BrowserSavePanel::hintArea() const
{
    const int margin = R (12);
    const int width = juce::jmax (0, getWidth() - 2 * margin);
    int y = getHeight() - R (52);
    int height = juce::jmax (0, R (16));
    if (juce::Font ((float) (12.0 * scale())).getStringWidthFloat (hintText) > (float) width)
    {
        y -= R (15);
        height += R (15);
    }
    return {margin, y, width, height};
}

juce::Rectangle<int> BrowserSavePanel::messageArea() const
{
    // The lowest visible field is the anchor, so the message moves up when an opener hides the
    // tags or the description.
    const juce::Component* anchor = tagsEditor.isVisible()          ? static_cast<const juce::Component*> (&tagsEditor)
                                    : descriptionEditor.isVisible() ? static_cast<const juce::Component*> (&descriptionEditor)
                                                                    : static_cast<const juce::Component*> (&nameEditor);
    const int top = anchor->getBottom() + R (4);
    const int height = hintArea().getY() - top - R (2);
    if (height < R (10))
        return {};
    return {R (12), top, getWidth() - 2 * R (12), height};
}

bool BrowserSavePanel::showsPadlock() const
{
    // isEnabled() also looks at the parents, so disabling the whole panel shows the padlock too.
    return nameEditor.isReadOnly() || ! nameEditor.isEnabled();
}

void BrowserSavePanel::resized()
{
    const auto s = (float) scale();
    const int margin = R (12);
    const int W = juce::jmax (0, getWidth() - 2 * margin);
    int free = juce::jmax (0, getHeight() - 2 * R (10));
    int y = R (10);
    // Hands out rows from the top and never more than the height still free. In a panel that is
    // too low the later rows shrink to zero instead of running past the bottom margin.
    const auto take = [&free, &y] (int wanted)
    {
        const int h = juce::jmin (free, wanted);
        free -= h;
        const int top = y;
        y += h;
        return juce::Rectangle<int> (0, top, 0, h);
    };
    const auto row = [margin, W] (juce::Rectangle<int> r) { return r.withX (margin).withWidth (W); };

    const juce::Font small (10.0f * s), field (14.0f * s);
    for (auto* label : {&nameLabel, &descriptionLabel, &tagsLabel, &descriptionCounter, &tagsCounter})
        label->setFont (small);
    // setFont() would change just the text typed later; this also rescales what is already in the
    // field.
    for (auto* editor : {&nameEditor, &descriptionEditor, &tagsEditor})
        editor->applyFontToAllText (field);

    nameLabel.setBounds (row (take (R (14))));

    auto nameRow = row (take (R (22)));
    // The padlock's place is cut off even while the name can be edited, so the field keeps its
    // width when the lock comes or goes.
    lockArea = nameRow.removeFromRight (juce::jmin (W, R (26)));
    nameEditor.setBounds (nameRow);

    take (R (6));

    auto heading = row (take (R (14)));
    descriptionCounter.setBounds (heading.removeFromRight (juce::jmin (W, R (56))));
    descriptionLabel.setBounds (heading);

    // The description grows to leave the tags rows and the message line above the hint.
    descriptionEditor.setBounds (row (take (juce::jmax (R (52), hintArea().getY() - R (30) - R (42) - y))));

    take (R (6));

    auto tagsHeading = row (take (R (14)));
    tagsCounter.setBounds (tagsHeading.removeFromRight (juce::jmin (W, R (56))));
    tagsLabel.setBounds (tagsHeading);

    // At 480 x 300 with a one-line hint at 248, the description starts at 66 and gets 248 - 30 -
    // 42 - 66 = 110. The 42 covers the gap, heading and field of the tags (6 + 14 + 22). This
    // field then ends at 218, and the 30 left over holds the message line with its gaps.
    tagsEditor.setBounds (row (take (R (22))));

    // The buttons get what the rows left free, 24 at most, and are placed from the right: at width
    // 480 CANCEL starts at 378 and OK at 280, with 8 between them.
    const int h = juce::jmin (free, R (24));
    const int buttonsY = getHeight() - R (10) - h;
    int rest = W;
    const int cancelW = juce::jmin (rest, R (90));
    rest -= cancelW;
    cancelButton.setBounds (margin + rest, buttonsY, cancelW, h);
    rest -= juce::jmin (rest, R (8));
    const int okW = juce::jmin (rest, R (90));
    okButton.setBounds (margin + rest - okW, buttonsY, okW, h);
}

void BrowserSavePanel::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const auto s = (float) scale();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p[3]);
    g.fillRoundedRectangle (bounds, 6.0f * s);

    // Half the line width of 2.5: a stroke is centred on its path, so this keeps the whole outline
    // inside the panel.
    const float inset = 1.25f * s;
    const auto outline = juce::Rectangle<float> (
        inset, inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset), juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset));
    g.setColour (p[23]);
    g.drawRoundedRectangle (outline, 6.0f * s, 2.5f * s);

    const auto hint = hintArea();
    g.setColour (p[24]);
    g.setFont (juce::Font (12.0f * s));
    // Taller than one line means that hintArea() found the hint too wide, so it is wrapped over
    // two lines. A short hint stays on one.
    if (hint.getHeight() > R (16))
        g.drawFittedText (hintText, hint, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (hintText, hint, juce::Justification::centredLeft, true);

    if (const auto area = messageArea(); fieldHelp.isNotEmpty() && ! area.isEmpty())
    {
        g.setColour (p[24]);
        g.setFont (juce::Font (10.0f * s));
        // A message area 24 high gives two lines. One line is the minimum, as the area may be
        // lower than the 12 counted per line.
        const int lines = juce::jmax (1, area.getHeight() / juce::jmax (1, R (12)));
        g.drawFittedText (fieldHelp, area, juce::Justification::topLeft, lines, 0.85f);
    }

    if (showsPadlock() && lockArea.getWidth() > 0 && lockArea.getHeight() > 0)
        paintPadlock (g);
}

void BrowserSavePanel::paintPadlock (juce::Graphics& g) const
{
    const auto s = (float) scale();
    const auto centre = lockArea.toFloat().getCentre();
    const float cx = centre.x, cy = centre.y;

    juce::Path shackle;
    shackle.startNewSubPath (cx - 4.0f * s, cy - 2.5f * s);
    shackle.lineTo (cx - 4.0f * s, cy - 6.5f * s);
    // Angles run clockwise from the top, so the arc goes from the left leg over the top to the
    // right one and continues the same path.
    shackle.addCentredArc (
        cx, cy - 6.5f * s, 4.0f * s, 4.0f * s, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + 4.0f * s, cy - 2.5f * s);

    g.setColour (UiPalette::current()[24].withAlpha ((juce::uint8) 230));
    g.strokePath (shackle, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (cx - 6.5f * s, cy - 2.5f * s, 13.0f * s, 9.0f * s, 1.5f * s);
}

void BrowserSavePanel::visibilityChanged()
{
    // The hook runs through a copy, so it may replace or clear the member while it runs.
    if (auto hook = onVisibilityChanged)
        hook (isVisible());
}

void BrowserSavePanel::broughtToFront()
{
    if (auto hook = onBroughtToFront)
        hook();
}

void BrowserSavePanel::setHint (const juce::String& hint)
{
    if (hint == hintText)
        return;
    // A new hint can change between one and two lines, which moves the description and tags
    // fields, so the layout is run again once the panel has a size.
    hintText = hint;
    if (getWidth() > 0 && getHeight() > 0)
        resized();
    repaint();
}

void BrowserSavePanel::updateDescriptionCounter()
{
    // Spaces at the ends don't count. The text is not cut here: 205 characters show -5 in the
    // other colour.
    const int left = maxDescriptionChars - descriptionEditor.getText().trim().length();
    descriptionCounter.setText (juce::String (left), juce::dontSendNotification);
    descriptionCounter.setColour (juce::Label::textColourId, UiPalette::current()[left < 0 ? 48 : 24]);
}

void BrowserSavePanel::updateTagsCounter()
{
    juce::StringArray pieces;
    pieces.addTokens (tagsEditor.getText(), ",", {});
    pieces.trim();
    // Blank pieces don't count, but repeated tags do: "a, , b, a" shows 3 / 12.
    pieces.removeEmptyStrings();
    tagsCounter.setText (juce::String (pieces.size()) + " / " + juce::String (maxTags), juce::dontSendNotification);
    tagsCounter.setColour (juce::Label::textColourId, UiPalette::current()[pieces.size() > maxTags ? 48 : 24]);
}

void BrowserSavePanel::setFieldHelp (const juce::String& text)
{
    if (text == fieldHelp)
        return;
    fieldHelp = text;
    repaint();
}
