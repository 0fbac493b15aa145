// The texts that describe what the pointer is over: a preset's hover line, the controls' help,
// and the SavePanel's field help.
#include "browser/NVBankBrowser.h"

#include "browser/BankIndex.h"
#include "browser/BrowserClock.h"
#include "editor/HelpTexts.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"

namespace
{
// Chooses the text for whatever lies under the pointer, in the browser and in its save panel.
// hoverTextAt tries a preset row first and falls back on the control help, while panelHelpAt picks
// a numbered text for the panel's fields. The two update methods store a text only when it differs
// from the one shown. The tooltip switch silences the help texts but not the line about a preset.
bool helpLinesOn()
{
    const auto& source = tooltipEnabledSource();
    // With no source set, help counts as switched on.
    return ! source || source();
}

const juce::String unreadableSuffix ("  (unreadable preset)");
} // namespace

bool NVBankBrowser::isOverChild (const juce::Component& child, juce::Point<int> position) const
{
    // Climbs from the child to the browser. A hidden parent on the way, or a chain that ends
    // without meeting the browser, means the pointer is not over it.
    for (auto* c = &child; c != this; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    // The child may be nested, so its bounds are converted to the browser's coordinates, which
    // position uses.
    return getLocalArea (&child, child.getLocalBounds()).contains (position);
}

juce::String NVBankBrowser::presetHoverText (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto t = bankindex::fileTimeMs (file);
    juce::String suffix;

    const auto* entry = bankIndex != nullptr ? bankIndex->find (path) : nullptr;
    // The index answers only if it has read the file and its time equals the file's time now;
    // otherwise the text comes from detailCache.
    if (entry != nullptr && entry->wasRead && entry->lastWriteMs == t)
    {
        suffix = entry->readable ? hoverDetailSuffix (entry->tags, entry->note) : unreadableSuffix;
    }
    else
    {
        auto cached = detailCache.find (path);
        // A cached text holds for one file time. Resting on the same row does not read the file
        // again, and a changed file replaces its old entry. An unreadable file is cached in the
        // same way.
        if (cached == detailCache.end() || cached->second.first != t)
        {
            k4748p::ValueRecord record;
            const auto text =
                k4748p::readPresetFile (file, record) ? hoverDetailSuffix (record.tags, record.note) : unreadableSuffix;
            cached = detailCache.insert_or_assign (path, std::make_pair (t, text)).first;
        }
        suffix = cached->second.second;
    }
    return file.getFileNameWithoutExtension() + suffix;
}

juce::String NVBankBrowser::controlHelpText (juce::Point<int> position) const
{
    if (! helpLinesOn())
        return {};

    if (isOverChild (categoryList, position))
        return "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to add, rename, or "
               "delete.";
    if (isOverChild (presetList, position))
    {
        if (listMode == 1)
            return "Starred presets from across the bank. Click a preset's star to unstar it.";
        if (listMode == 2)
            return "Presets matching every word you typed. Click to load; double-click to load and close.";
        return "Click to load; double-click to load and close. Click the star to add a favorite. Right-click for more.";
    }
    if (isOverChild (newFolderButton, position))
        return "Creates a folder inside the selected folder.";
    if (isOverChild (saveButton, position))
        return "Overwrites the preset you loaded, in its own folder, keeping its name and description. Nothing loaded? Use "
               "SAVE AS.";
    if (isOverChild (saveAsButton, position))
        return "Names a new preset.";
    // The text follows folderClickedLast, as the delete help below does, because the button acts
    // on the folder or the preset depending on the last click.
    if (isOverChild (renameButton, position))
        return folderClickedLast ? "Renames the FOLDER highlighted on the left, because that is what you clicked last. The "
                                   "presets inside keep their own names untouched."
                                 : juce::String ("Renames the selected preset and re-edits its description. ") +
                                       "Click a folder on the left first if you mean to rename the folder.";
    if (isOverChild (deleteButton, position))
        return folderClickedLast ? "Moves the selected folder and everything in it to the Trash."
                                 : "Moves the selected preset to the Trash.";
    if (isOverChild (closeButton, position))
        return "Closes the browser. Nothing is saved or discarded by closing.";
    if (isOverChild (searchBox, position))
        return "Search names, folders, descriptions, and tags. Start a word with # to search tags only.";
    if (isOverChild (tagsButton, position))
        return "Add or remove tags for this preset. Choose New tag... to create one.";
    if (isOverChild (starButton, position))
        return "While lit, search results are restricted to favorites. It stacks with the search box; nothing else does.";
    return {};
}

juce::String NVBankBrowser::hoverTextAt (juce::Point<int> position)
{
    if (isOverChild (presetList, position))
    {
        const auto inList = presetList.getLocalPoint (this, position);
        const int row =
            inList.x >= 0 && inList.x < presetList.getWidth() ? presetList.getRowContainingPosition (inList.x, inList.y) : -1;
        // The row is checked against presets, so blank space below the last row falls through to
        // the list's general help.
        if (juce::isPositiveAndBelow (row, presets.size()))
            return presetHoverText (presets[row]);
    }
    return controlHelpText (position);
}

void NVBankBrowser::showHoverDetail()
{
    showHoverDetailAt (getMouseXYRelative());
}

void NVBankBrowser::showHoverDetailAt (juce::Point<int> position)
{
    const auto text = hoverTextAt (position);
    // Called with each new position, it repaints only when the text changes.
    if (text != hoverDetail)
    {
        hoverDetail = text;
        repaint();
    }
}

juce::String NVBankBrowser::panelHelpText (int helpCase)
{
    // Case 4 has no text and, like any unknown number, gives an empty string.
    switch (helpCase)
    {
        case 0:
            return "The name of the new preset. It is also its file name.";
        case 1:
            return "The folder is created inside whichever folder is selected on the left.";
        case 2:
            return "Edit the description and tags here. Use Rename to change the name.";
        case 3:
            return "Up to " + juce::String (SavePanel::maxDescriptionChars) + " characters, read in the browser before loading.";
        case 5:
            return "Up to " + juce::String (SavePanel::maxTags) + " tags, " + juce::String (k4748p::maxTagCharacters) +
                   " characters each, comma separated. Search #warm to find them.";
        case 6:
            return "The new name of this folder. Its presets and stars move with it.";
        case 7:
            return "The new name of this preset. It is also its file name.";
        case 8:
            return "SAVE writes over the loaded preset. Use SAVE AS for a new name.";
        default:
            return {};
    }
}

juce::String NVBankBrowser::panelHelpAt (juce::Point<int> position) const
{
    if (! helpLinesOn())
        return {};
    const auto& sp = savePanel;
    if (isOverChild (sp.nameEditor, position))
    {
        // The pending flags decide what the name field means. A new folder and a folder rename
        // share one flag, and a filled renameFolderPath marks the rename.
        if (newFolderPending)
            return panelHelpText (renameFolderPath.isNotEmpty() ? 6 : 1);
        if (editDescriptionPending)
            return panelHelpText (2);
        if (renamePending)
            return panelHelpText (7);
        // A name field that cannot be edited means a plain save over the loaded preset, so it gets
        // text 8 instead of the one for a new name.
        return panelHelpText (sp.nameEditor.isReadOnly() || ! sp.nameEditor.isEnabled() ? 8 : 0);
    }
    if (isOverChild (sp.descriptionEditor, position))
        return panelHelpText (3);
    if (isOverChild (sp.tagsEditor, position))
        return panelHelpText (5);
    return {};
}

void NVBankBrowser::updatePanelHelp()
{
    updatePanelHelpAt (getMouseXYRelative());
}

void NVBankBrowser::updatePanelHelpAt (juce::Point<int> position)
{
    // Zero means no status is being held. Once the time is up the field goes back to zero and the
    // help returns in the same call.
    if (savePanelStatusExpiry != 0)
    {
        // A status copy in the panel stays until its time is up.
        if (browserclock::difference (browserclock::now(), savePanelStatusExpiry) < 1)
            return;
        savePanelStatusExpiry = 0;
    }
    const auto text = panelHelpAt (position);
    if (text != savePanel.getFieldHelp())
        savePanel.setFieldHelp (text);
}
