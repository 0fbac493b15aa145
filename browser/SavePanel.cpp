#include "browser/SavePanel.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

BrowserSavePanel::BrowserSavePanel()
{
    for (auto* editor : {&nameEditor, &descriptionEditor, &tagsEditor})
        editor->setEscapeAndReturnKeysConsumed (false);

    for (auto* counter : {&descriptionCounter, &tagsCounter})
    {
        counter->setJustificationType (juce::Justification::centredRight);
        counter->setInterceptsMouseClicks (false, false);
    }

    for (auto* button : {&okButton, &cancelButton})
    {
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setWantsKeyboardFocus (false);
    }

    setVisible (false);
}

BrowserSavePanel::~BrowserSavePanel()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void BrowserSavePanel::paint (juce::Graphics& g)
{
    // The full form (padlock, hint, message line) comes with the panels' own layout.
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (p[3]);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (p[23]);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void BrowserSavePanel::resized() {}

void BrowserSavePanel::visibilityChanged()
{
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
    hintText = hint;
    if (getWidth() > 0 && getHeight() > 0)
        resized();
    repaint();
}

void BrowserSavePanel::updateDescriptionCounter()
{
    const int left = maxDescriptionChars - descriptionEditor.getText().trim().length();
    descriptionCounter.setText (juce::String (left), juce::dontSendNotification);
    descriptionCounter.setColour (juce::Label::textColourId, UiPalette::current()[left < 0 ? 48 : 24]);
}

void BrowserSavePanel::updateTagsCounter()
{
    juce::StringArray pieces;
    pieces.addTokens (tagsEditor.getText(), ",", {});
    pieces.trim();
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
