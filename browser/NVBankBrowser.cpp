/*
 * Assembles the bank browser and runs its open and closed states, status line and periodic work.
 * The constructor wires lists, hooks and panels and reads the bank while still hidden; setOpen()
 * starts and stops the timer, which drives help texts, status expiry and the bank poll. listMode
 * is shared with the category model: 0 shows a folder, 1 the favourites, 2 search hits. Lists and
 * buttons point to models, listeners and looks they do not own, so the destructor detaches these
 * first.
 */
#include "browser/NVBankBrowser.h"

#include "browser/BrowserClock.h"
#include "browser/NVBankBar.h"
#include "editor/UiPalette.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"

NVBankBrowser::NVBankBrowser (PluginProcessor& p) : processor (p)
{
    lookAndFeel.applyPaletteColours();
    setLookAndFeel (&lookAndFeel);

    // The owner goes in before the model is attached, because the model reports no rows without
    // one.
    catModel.owner = this;
    categoryList.setModel (&catModel);

    // The true flag includes child components; presses land on the row components inside the list.
    presetList.addMouseListener (&presetHold, true);
    categoryList.addMouseListener (&categoryHold, true);
    connectHooks();
    connectKeys();

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    buildChildren();
    connectPanels();
    connectFileOperations();
    registerMouseWatch();
    applyThemeColours();

    // Set before the bank is first read, so that read already runs in the restored mode.
    if (processor.browserShowsFavourites)
        listMode = 1;

    rereadBank();
    setVisible (false);
}

NVBankBrowser::~NVBankBrowser()
{
    pollThread.signalThreadShouldExit();
    // Waits without a time limit: the thread must have ended before its members are destroyed.
    // run() drops its result when it sees the exit signal.
    pollThread.waitForThreadToExit (-1);

    // The constructor reads this back; folder and search mode are both stored as false.
    processor.browserShowsFavourites = (listMode == 1);

    categoryList.setModel (nullptr);
    presetList.setModel (nullptr);
    presetList.removeMouseListener (&presetHold);
    categoryList.removeMouseListener (&categoryHold);
    // A look and feel must not be destroyed while a component still uses it.
    starButton.setLookAndFeel (nullptr);
    for (auto* panelButton : {&savePanel.okButton, &savePanel.cancelButton})
        panelButton->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void NVBankBrowser::buildChildren()
{
    for (auto* list : {static_cast<juce::ListBox*> (&categoryList), static_cast<juce::ListBox*> (&presetList)})
    {
        list->setOutlineThickness (1);
        addAndMakeVisible (*list);
    }

    for (auto* button : actionButtons())
        addAndMakeVisible (*button);

    addAndMakeVisible (searchBox);
    searchBox.setTextToShowWhenEmpty ("search names, folders, descriptions and #tags", UiPalette::current()[26]);

    addAndMakeVisible (tagsButton);
    addAndMakeVisible (starButton);
    starButton.setLookAndFeel (&glyphFitLaf);
    starButton.setClickingTogglesState (true);
    tagsButton.onClick = [this] { onTagsClicked(); };
    starButton.onClick = [this] { onStarClicked(); };
    searchBox.onTextChange = [this] { runSearch(); };

    starLabel.setJustificationType (juce::Justification::centredRight);
    starLabel.setFont (juce::Font (10.0f));
    starLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (starLabel);

    closeButton.onClick = [this] { setOpen (false); };

    // Added without being made visible.
    addChildComponent (saveScrim);
}

void NVBankBrowser::connectHooks()
{
    // The browser itself acts as the preset list's model, while the category list has a separate
    // one.
    presetHold.onHold = [this] (const juce::MouseEvent& e) { holdOnList (presetList, *this, e); };
    categoryHold.onHold = [this] (const juce::MouseEvent& e) { holdOnList (categoryList, catModel, e); };

    categoryList.onDragOverRow = [this] (int row)
    {
        // Drag moves repeat for the same row, so only a change repaints. A row of -1 matches no
        // row and clears the highlight.
        if (row != catHighlightRow)
        {
            catHighlightRow = row;
            categoryList.repaint();
        }
    };
}

void NVBankBrowser::holdOnList (juce::ListBox& list, juce::ListBoxModel& model, const juce::MouseEvent& e)
{
    // The event is relative to the component that was pressed, so it is converted to list
    // coordinates before the row lookup.
    const auto local = e.getEventRelativeTo (&list);
    const auto p = local.getPosition();
    const int row = (p.x >= 0 && p.x < list.getWidth()) ? list.getRowContainingPosition (p.x, p.y) : -1;

    // A position past the last row counts as background. The event carries the right button flag,
    // so the category model opens its menu in either case.
    if (row >= 0 && row < model.getNumRows())
        model.listBoxItemClicked (row, local);
    else
        model.backgroundClicked (local);
}

void NVBankBrowser::registerMouseWatch()
{
    std::vector<juce::Component*> watched{&categoryList, &presetList, &searchBox, &tagsButton, &starButton};
    for (auto* button : actionButtons())
        watched.push_back (button);
    for (auto* editor : {&savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor})
        watched.push_back (editor);
    for (auto* c : watched)
        c->addMouseListener (this, true);
}

std::vector<juce::TextButton*> NVBankBrowser::actionButtons()
{
    return {&newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton};
}

void NVBankBrowser::onTagsClicked()
{
    const int row = presetList.getSelectedRow (0);
    // With no selection the row is -1 and fails this test.
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        setStatus ("Select a preset first; TAGS edits the tags of one preset.");
        return;
    }
    // Below the button; without an editor to show it nothing opens.
    showTagMenuOn (presets[row], &tagsButton, {0, tagsButton.getHeight()});
}

//==============================================================================
void NVBankBrowser::setOpen (bool show)
{
    // Comes first because setStatus() looks at visibility: messages go to the status line once
    // open and to showMessage once closed.
    setVisible (show);

    if (show)
    {
        // The bank is read before the loaded preset is selected, and the detail follows the
        // selection, so the order matters.
        rereadBank();
        toFront (true);
        selectLoadedPreset();
        presetList.grabKeyboardFocus();
        folderClickedLast = false;
        showDetailFor (presetList.getSelectedRow (0));
        startTimer (timerMs);
        startPoll();
        return;
    }

    statusText = {};
    statusExpiry = 0;
    stopTimer();
    // Only signals and does not wait, so closing never blocks on a walk of the bank. A pass
    // already beyond its last exit check still posts its result.
    pollThread.signalThreadShouldExit();
    clearSearch();
    savePanel.setVisible (false);
    warningPanel.setVisible (false);
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

void NVBankBrowser::setLoadedPresetName (const juce::String& name)
{
    loadedName = name;
}

void NVBankBrowser::closeSavePanel()
{
    savePanel.setVisible (false);
    // Cleared together, so the next opening of the panel does not inherit an earlier purpose.
    renamePending = false;
    editDescriptionPending = false;
    newFolderPending = false;
}

bool NVBankBrowser::isPanelShowing() const
{
    return savePanel.isVisible() || warningPanel.isVisible();
}

void NVBankBrowser::timerCallback()
{
    if (savePanel.isVisible())
        updatePanelHelp();
    else
    {
        showHoverDetail();
        savePanelStatusExpiry = 0;
        if (savePanel.getFieldHelp().isNotEmpty())
            savePanel.setFieldHelp ({});
    }

    // An expiry of 0 means that no status is waiting to be removed.
    if (statusExpiry != 0 && browserclock::difference (browserclock::now(), statusExpiry) > 0)
    {
        statusExpiry = 0;
        statusText = {};
        repaint();
    }

    // The steps above run on each tick, those below only on every ticksPerPoll-th: with a value of
    // 4, on ticks 4, 8 and 12.
    if (++tickCount % ticksPerPoll != 0)
        return;

    if (listMode == 1)
    {
        if (savePanel.isVisible())
            return;
        followOutsideStars();
    }

    // No poll starts while the save panel is open, whatever the list mode.
    if (! savePanel.isVisible())
        startPoll();
}

void NVBankBrowser::setStatus (const juce::String& text)
{
    // A hidden browser has no line to show the text on, so the hook gets it and no expiry is set.
    if (! isVisible())
    {
        if (auto hook = showMessage)
            hook (text);
        return;
    }

    statusText = text;
    statusExpiry = browserclock::deadlineAfter (statusMs);
    repaint();

    if (savePanel.isVisible())
    {
        // The panel's copy of the message has its own deadline, apart from the status line's.
        savePanelStatusExpiry = browserclock::deadlineAfter (statusMs);
        savePanel.setFieldHelp (text);
    }
}

void NVBankBrowser::releaseLoadedPreset (const juce::String& path, const juce::String& name)
{
    // With the current preset cleared, the bar's check turns to the fallback path, so both calls
    // must precede the visit below.
    processor.clearCurrentPreset();
    processor.setFallbackPreset (juce::File (path), name);

    // Every bank bar in this window shows its gone mark now, not at its next tick.
    std::function<void (juce::Component&)> visit = [&visit] (juce::Component& c)
    {
        if (auto* bar = dynamic_cast<NVBankBar*> (&c))
            bar->timerCallback();
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*getTopLevelComponent());
}

bool NVBankBrowser::writeDefaultWindowWidth (int width)
{
    const bool written = k4748p::writeDefaultWindowWidth (width);
    // Only a write that succeeded is acknowledged as the browser's own.
    if (written)
        acknowledgeOwnWrite();
    return written;
}

//==============================================================================
void NVBankBrowser::visibilityChanged()
{
    // Showing or hiding, a new parent and a resized parent all lead to the same update.
    updateOutsideCatcher();
}

void NVBankBrowser::parentHierarchyChanged()
{
    updateOutsideCatcher();
}

void NVBankBrowser::parentSizeChanged()
{
    updateOutsideCatcher();
}
