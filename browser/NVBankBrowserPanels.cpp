// The inline panels: wiring, the openers' common pattern, the question panel, the scrim
// behind them and focus memory.
#include "browser/NVBankBrowser.h"

#include "editor/UiPalette.h"
#include "store/BankFolders.h"
#include "store/PresetTextRules.h"

// Runs the two inline panels, one for saving and naming and one for questions, over a blurred
// picture of the browser. openSavePanelIn clears what the last use left behind, fills the fields
// from its setup and shows the panel, while showWarning puts a question in its place. Both note
// the focused component first. Showing or hiding a panel fires the callback wired here, which
// updates the scrim and, on hiding, may give the focus back, so the wiring has to be done before a
// panel is first opened.
void NVBankBrowser::connectPanels()
{
    auto& sp = savePanel;
    sp.descriptionEditor.setMultiLine (true, true);
    sp.descriptionEditor.setReturnKeyStartsNewLine (true);
    sp.okButton.setLookAndFeel (&sp.okLookAndFeel);
    sp.cancelButton.setLookAndFeel (&sp.cancelLookAndFeel);
    sp.cancelButton.onClick = [this] { closeSavePanel(); };
    sp.descriptionEditor.onTextChange = [this] { savePanel.updateDescriptionCounter(); };
    sp.tagsEditor.onTextChange = [this] { savePanel.updateTagsCounter(); };

    for (juce::Component* child : std::initializer_list<juce::Component*>{&sp.nameLabel,
                                                                          &sp.descriptionLabel,
                                                                          &sp.tagsLabel,
                                                                          &sp.descriptionCounter,
                                                                          &sp.tagsCounter,
                                                                          &sp.nameEditor,
                                                                          &sp.descriptionEditor,
                                                                          &sp.tagsEditor,
                                                                          &sp.okButton,
                                                                          &sp.cancelButton})
        sp.addAndMakeVisible (child);

    const auto panelShown = [this] (juce::Button& ok, juce::Button& cancel)
    {
        return [this, &ok, &cancel] (bool visible)
        {
            if (! visible)
            {
                ok.setWantsKeyboardFocus (false);
                cancel.setWantsKeyboardFocus (false);
            }
            // Both panels are asked, since one can close while the other stays open.
            updateScrim (warningPanel.isVisible() || savePanel.isVisible());
            if (! visible)
                restoreFocusAfterPanel();
        };
    };
    sp.onVisibilityChanged = panelShown (sp.okButton, sp.cancelButton);
    warningPanel.onVisibilityChanged = panelShown (warningPanel.okButton, warningPanel.cancelButton);

    // Raising a panel can change its depth relative to the scrim, so the scrim is put back
    // directly behind the open panel, the warning first if both are visible.
    const auto keepScrimBehind = [this]
    {
        if (! saveScrim.isVisible())
            return;
        saveScrim.toBehind (warningPanel.isVisible() ? static_cast<juce::Component*> (&warningPanel) : &savePanel);
    };
    sp.onBroughtToFront = keepScrimBehind;
    warningPanel.onBroughtToFront = keepScrimBehind;

    saveButton.onClick = [this] { openSavePanel (false); };
    saveAsButton.onClick = [this] { openSavePanel (true); };

    addChildComponent (savePanel);
    addChildComponent (warningPanel);
}

// Takes a still picture on each call that shows the scrim, so later changes in the browser do not
// appear behind an open panel. Hiding also lets go of the image.
void NVBankBrowser::updateScrim (bool show)
{
    juce::Component* open = warningPanel.isVisible() ? static_cast<juce::Component*> (&warningPanel)
                            : savePanel.isVisible()  ? static_cast<juce::Component*> (&savePanel)
                                                     : nullptr;
    if (! show || open == nullptr)
    {
        saveScrim.setVisible (false);
        saveScrim.snapshot = {};
        saveScrim.hole = {};
        return;
    }

    // The browser as it stands without the panels and the scrim, at a quarter size, blurred once.
    juce::Image full (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    {
        juce::Graphics g (full);
        paint (g);
        // The children are painted one by one so that the panels and the scrim can be left out;
        // with the scrim included, a second call would blur the earlier blur.
        for (auto* child : getChildren())
        {
            if (! child->isVisible() || child == &savePanel || child == &warningPanel || child == &saveScrim)
                continue;
            // Restored after each child, so that clips and origins do not add up. The clip is set
            // before the origin because the bounds are in the browser's coordinates.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (child->getBounds());
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, true);
        }
        paintOverChildren (g);
    }

    // A browser of 800 by 600 is blurred at 200 by 150, a sixteenth of the pixels, and the blur
    // radius of 2 there acts like 8 at full size. The lower limit of 1 keeps the image valid when
    // a side is under 4 pixels.
    const auto small =
        full.rescaled (juce::jmax (1, getWidth() / 4), juce::jmax (1, getHeight() / 4), juce::Graphics::highResamplingQuality);
    juce::Image blurred (juce::Image::ARGB, small.getWidth(), small.getHeight(), true);
    juce::ImageConvolutionKernel kernel (5);
    kernel.createGaussianBlur (2.0f);
    kernel.applyToImage (blurred, small, small.getBounds());

    ++scrimSnapshots;
    saveScrim.snapshot = blurred;
    // The scrim covers the whole browser from its top left corner, so the panel's bounds can be
    // used in it unchanged.
    saveScrim.hole = open->getBounds();
    saveScrim.setBounds (getLocalBounds());
    saveScrim.setVisible (true);
    saveScrim.toBehind (open);
    saveScrim.repaint();
}

//==============================================================================
juce::String NVBankBrowser::modeHeading (PanelMode mode)
{
    switch (mode)
    {
        case PanelMode::save:
            return "NAME (fixed - a different name is SAVE AS or RENAME)";
        case PanelMode::editDescription:
            return "NAME (fixed - this edits the description and tags only)";
        case PanelMode::renameFolder:
            return "RENAME FOLDER";
        case PanelMode::newFolder:
            return "FOLDER NAME";
        // Listed rather than left to a default, so that a compiler can warn about a new mode
        // without a heading.
        case PanelMode::saveAs:
        case PanelMode::rename:
            break;
    }
    return "NAME";
}

bool NVBankBrowser::modeShowsDescription (PanelMode mode)
{
    return mode != PanelMode::renameFolder && mode != PanelMode::newFolder;
}

// Gives every mode the same starting point, including no pending operation and no confirm action
// from the last use. The focus is noted first, because hiding a panel can move it.
void NVBankBrowser::resetSavePanel()
{
    rememberFocusBeforePanel();
    warningPanel.setVisible (false);
    savePanel.setVisible (false);
    renamePending = false;
    editDescriptionPending = false;
    newFolderPending = false;
    renameFolderPath.clear();
    newFolderParent.clear();

    auto& sp = savePanel;
    sp.nameEditor.setReadOnly (false);
    sp.nameEditor.removeColour (juce::TextEditor::textColourId);
    // Text already in the editor keeps the colour it was entered with, so changing the colour
    // setting alone would not recolour it.
    sp.nameEditor.applyColourToAllText (sp.nameEditor.findColour (juce::TextEditor::textColourId));
    sp.nameLabel.setText ("NAME", juce::dontSendNotification);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &sp.descriptionLabel, &sp.descriptionEditor, &sp.descriptionCounter, &sp.tagsLabel, &sp.tagsEditor, &sp.tagsCounter})
        c->setVisible (true);
    sp.tagsEditor.clear();
    sp.updateDescriptionCounter();
    sp.setHint ({});
    sp.okButton.onClick = nullptr;
}

// The setup's pendingPath is used in the two folder modes only: as the folder to rename in one and
// as the parent of the new folder in the other.
void NVBankBrowser::openSavePanelIn (const PanelSetup& setup)
{
    resetSavePanel();
    auto& sp = savePanel;
    const auto mode = setup.mode;

    renamePending = mode == PanelMode::rename;
    editDescriptionPending = mode == PanelMode::editDescription;
    newFolderPending = mode == PanelMode::renameFolder || mode == PanelMode::newFolder;
    if (mode == PanelMode::renameFolder)
        renameFolderPath = setup.pendingPath;
    if (mode == PanelMode::newFolder)
        newFolderParent = setup.pendingPath;

    const bool fixedName = mode == PanelMode::save || mode == PanelMode::editDescription;
    sp.nameEditor.setReadOnly (fixedName);
    if (fixedName)
        sp.nameEditor.setColour (juce::TextEditor::textColourId, UiPalette::current()[33]);
    sp.nameEditor.setText (setup.name, false);
    sp.nameEditor.applyColourToAllText (sp.nameEditor.findColour (juce::TextEditor::textColourId));
    sp.nameLabel.setText (setup.nameHeading.isNotEmpty() ? setup.nameHeading : modeHeading (mode), juce::dontSendNotification);

    const bool withDescription = modeShowsDescription (mode);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &sp.descriptionLabel, &sp.descriptionEditor, &sp.descriptionCounter, &sp.tagsLabel, &sp.tagsEditor, &sp.tagsCounter})
        c->setVisible (withDescription);
    // Hidden fields are emptied too, so that no text from an earlier preset stays in them.
    sp.descriptionEditor.setText (withDescription ? setup.description : juce::String(), false);
    sp.tagsEditor.setText (withDescription ? setup.tags : juce::String(), false);

    sp.setHint (setup.hint);
    // The texts above were set without a change message, so the typing handlers did not run and
    // the counters are updated by hand.
    sp.updateDescriptionCounter();
    sp.updateTagsCounter();
    sp.okButton.onClick = setup.onConfirm;

    sp.setVisible (true);
    sp.toFront (true);
    sp.resized();
    // A fixed name cannot be typed into, so the description gets the focus instead. JUCE gives
    // focus only to a component that is showing, which is why this comes after the panel is made
    // visible.
    auto& first = fixedName ? sp.descriptionEditor : sp.nameEditor;
    if (first.isShowing())
        first.grabKeyboardFocus();
}

void NVBankBrowser::showWarning (const juce::String& message, std::function<void()> action)
{
    rememberFocusBeforePanel();
    savePanel.setVisible (false);
    warningPanel.resized();
    warningPanel.repaint();
    // The panel is hidden before the action runs; the other way round, a further question asked by
    // the action would be closed at once. An empty action makes OK merely close the panel.
    warningPanel.onConfirm = [this, action]
    {
        warningPanel.setVisible (false);
        if (action)
            action();
    };
    warningPanel.onCancel = [this] { warningPanel.setVisible (false); };
    warningPanel.message = message;
    warningPanel.setVisible (true);
    warningPanel.repaint();
    warningPanel.toFront (true);
}

// Works like checkNoteLength: an empty message means the text passes, otherwise the reason goes to
// the status line and the caller gets false.
bool NVBankBrowser::checkTags (const juce::String& tagsText)
{
    if (const auto message = k4748p::validateTags (tagsText); message.isNotEmpty())
    {
        setStatus (k4748p::capitaliseFirstLetter (message));
        return false;
    }
    return true;
}

bool NVBankBrowser::checkNoteLength (const juce::String& description)
{
    if (const auto message = k4748p::describeNoteOverflow (description); message.isNotEmpty())
    {
        setStatus (k4748p::capitaliseFirstLetter (message));
        return false;
    }
    return true;
}

//==============================================================================
void NVBankBrowser::rememberFocusBeforePanel()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return;
    // When one panel replaces the other, the focus may be inside the first; returning here keeps
    // the component noted before that panel opened.
    for (juce::Component* panel : {static_cast<juce::Component*> (&savePanel), static_cast<juce::Component*> (&warningPanel)})
        if (focused == panel || panel->isParentOf (focused))
            return;
    focusBeforePanel = focused;
}

// Moves the focus only if it sits on the browser itself, is still in a panel, or is nowhere while
// the window is active. Focus the user has already put elsewhere stays there.
void NVBankBrowser::restoreFocusAfterPanel()
{
    if (! isShowing() || savePanel.isVisible() || warningPanel.isVisible())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool inPanel = focused != nullptr && (savePanel.isParentOf (focused) || warningPanel.isParentOf (focused));
    const bool nothing = focused == nullptr && getPeer() != nullptr && getPeer()->isFocused();
    if (focused != this && ! inPanel && ! nothing)
        return;

    // The noted component may be gone or hidden by now; the preset list then takes its place.
    juce::Component* target = focusBeforePanel.get();
    if (target == nullptr || ! target->isShowing())
        target = &presetList;
    if (target->isShowing())
        target->grabKeyboardFocus();
}
