// The outside catcher's place, the inline panels' focus order, and the theme colours.
#include "browser/NVBankBrowser.h"

#include "browser/BrowserClock.h"
#include "editor/UiPalette.h"

// Keeps a catcher component spread over the parent just behind the open browser, works out where
// Tab goes inside an open panel, and copies palette entries into the child components. After a
// hide the catcher can stay up until keepUntil has passed, with its timer set for that moment.
// nextPanelFocus rebuilds its list at each call, so it keeps no state between key presses.
// applyThemeColours ends by handing over to applyPanelColours for the save and warning panels. The
// components store the colours, so a palette change does not reach them until these methods run
// again.
void NVBankBrowser::updateOutsideCatcher()
{
    auto* parent = getParentComponent();
    auto& catcher = outsideCatcher;

    if (parent != nullptr && isVisible())
    {
        catcher.stopTimer();
        catcher.keepUntil = 0;
        // Already up under this parent: only the size follows. Leaving out the toFront calls keeps
        // the stacking order, so a sibling raised above the browser stays there.
        if (catcher.isVisible() && catcher.getParentComponent() == parent)
        {
            catcher.setBounds (parent->getLocalBounds());
            return;
        }
        if (catcher.getParentComponent() != parent)
            parent->addChildComponent (catcher);
        catcher.setBounds (parent->getLocalBounds());
        catcher.setVisible (true);
        // The order matters: the catcher is raised first and the browser after it, which leaves
        // the browser directly above. The other way round the catcher would cover the browser.
        catcher.toFront (false);
        toFront (false);
        return;
    }

    const auto now = browserclock::now();
    if (parent != nullptr && catcher.keepUntil != 0 && browserclock::difference (now, catcher.keepUntil) <= 0)
    {
        // With now at 1000 and keepUntil at 1250 the timer gets 251 ms. The extra 1 carries it
        // past the deadline, since the test above still holds when both are equal.
        catcher.startTimer ((int)(catcher.keepUntil - now) + 1);
        return;
    }
    catcher.stopTimer();
    catcher.keepUntil = 0;
    // The catcher is hidden but stays a child, so the next opening under the same parent skips
    // addChildComponent.
    catcher.setVisible (false);
}

// Returns null when no panel is showing or no control in it can take focus; moveFocusInPanel then
// leaves the focus where it is.
juce::Component* NVBankBrowser::nextPanelFocus (juce::Component* current, bool forward)
{
    if (! isPanelShowing())
        return nullptr;

    const auto usable = [] (juce::Component& c) { return c.isVisible() && c.isEnabled(); };
    std::vector<juce::Component*> candidates;
    juce::Button* ok = &savePanel.okButton;
    juce::Button* cancel = &savePanel.cancelButton;

    if (warningPanel.isVisible())
    {
        ok = &warningPanel.okButton;
        cancel = &warningPanel.cancelButton;
    }
    else
    {
        for (auto* editor : {&savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor})
            if (usable (*editor) && ! editor->isReadOnly())
                candidates.push_back (editor);
    }

    // Screen order: the further left first, OK first on equal left edges.
    if (cancel->getX() < ok->getX())
        std::swap (ok, cancel);
    for (auto* button : {ok, cancel})
        if (usable (*button))
            candidates.push_back (button);

    const int n = (int)candidates.size();
    if (n == 0)
        return nullptr;

    for (int d = 0; d < n && current != nullptr; ++d)
        if (candidates[(size_t)d] == current || candidates[(size_t)d]->isParentOf (current))
            return candidates[(size_t)(forward ? (d + 1) % n : (d + n - 1) % n)];

    // Focus is nowhere or outside the ring, so Tab enters at the first candidate and Shift+Tab at
    // the last.
    return forward ? candidates.front() : candidates.back();
}

namespace
{
float perceivedBrightness (juce::Colour c)
{
    // The three weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}
} // namespace

void NVBankBrowser::applyThemeColours()
{
    lookAndFeel.applyPaletteColours();
    const auto& p = UiPalette::current();

    searchBox.setColour (juce::TextEditor::backgroundColourId, p[5]);
    searchBox.setColour (juce::TextEditor::textColourId, p[23]);
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, p[23]);
    searchBox.setColour (juce::TextEditor::highlightColourId, p[53]);
    searchBox.setColour (juce::TextEditor::outlineColourId, p[69]);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, p[48]);
    searchBox.setColour (juce::CaretComponent::caretColourId, p[50]);
    // JUCE sets the placeholder's text and colour in one call, so the present text is passed back
    // unchanged.
    searchBox.setTextToShowWhenEmpty (searchBox.getTextToShowWhenEmpty(), p[26]);

    for (auto* list : {static_cast<juce::ListBox*> (&categoryList), static_cast<juce::ListBox*> (&presetList)})
    {
        list->setColour (juce::ListBox::backgroundColourId, p[5]);
        list->setColour (juce::ListBox::outlineColourId, p[69]);
    }

    for (auto* button : actionButtons())
    {
        button->setColour (juce::TextButton::buttonColourId, p[7]);
        button->setColour (juce::TextButton::textColourOffId, p[23]);
    }
    for (auto* button : {&tagsButton, &starButton})
    {
        button->setColour (juce::TextButton::buttonColourId, p[7]);
        button->setColour (juce::TextButton::textColourOffId, p[23]);
        button->setColour (juce::TextButton::textColourOnId, p[48]);
    }
    starLabel.setColour (juce::Label::textColourId, p[24]);

    applyPanelColours();
}

void NVBankBrowser::applyPanelColours()
{
    const auto& p = UiPalette::current();
    for (auto* label : {&savePanel.nameLabel, &savePanel.descriptionLabel, &savePanel.tagsLabel})
        label->setColour (juce::Label::textColourId, p[24]);
    for (auto* editor : {&savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor})
    {
        editor->setColour (juce::TextEditor::backgroundColourId, p[10]);
        editor->setColour (juce::TextEditor::outlineColourId, p[69]);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, p[48]);
        editor->setColour (juce::CaretComponent::caretColourId, p[50]);
    }

    // The OK text takes whichever of the strong and the dark text stands further from the face.
    const float face = perceivedBrightness (p[50]);
    // With a face of 0.6, a strong text of 0.9 and a dark one of 0.1, the distances are 0.3 and
    // 0.5 and the dark text wins. A tie goes to p[23].
    const bool strong = std::abs (perceivedBrightness (p[23]) - face) >= std::abs (perceivedBrightness (p[3]) - face);
    for (auto* ok : {&savePanel.okButton, &warningPanel.okButton})
    {
        ok->setColour (juce::TextButton::buttonColourId, p[50]);
        ok->setColour (juce::TextButton::textColourOffId, strong ? p[23] : p[3]);
    }
    for (auto* cancel : {&savePanel.cancelButton, &warningPanel.cancelButton})
    {
        cancel->setColour (juce::TextButton::buttonColourId, p[24]);
        cancel->setColour (juce::TextButton::textColourOffId, p[23]);
    }

    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();
}
