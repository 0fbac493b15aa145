// Search over the bank index: every term must match; at most 500 rows, every match counted.
// Reads no file: the index is the poll's latest snapshot.
#include "browser/NVBankBrowser.h"

#include "store/BankKeys.h"
#include "store/SearchFolding.h"

// Turns the words in the search box into the rows of the preset list by testing each index entry
// in turn. runSearch puts the view in listMode 2 and refills presets, clearSearch leaves that mode
// for the selected folder, and a click on the star repeats the search with or without the
// favourites filter. The three share presets, searchHitCount and listMode, and searchStatusText
// words its line from the last two, so they must change together.
bool NVBankBrowser::isFavouritePath (const juce::File& file) const
{
    const auto key = k4748p::bankKeyForFile (file);
    // A file that yields no key is never a favourite, and keys are compared without regard to
    // case.
    return key.isNotEmpty() && favourites.contains (key, true);
}

void NVBankBrowser::runSearch()
{
    const auto terms = k4748p::searchTokens (searchBox.getText());
    if (terms.isEmpty())
    {
        clearSearch();
        return;
    }

    // Mode and empty list are set before the index is tested, so a search made too early shows no
    // rows and the status line can say the bank is still being read.
    listMode = 2;
    presets.clearQuick();
    searchHitCount = 0;

    if (bankIndex != nullptr)
        for (const auto& entry : bankIndex->entries)
        {
            const juce::File file (entry.path);
            // Files changed here since the index was made would show stale text.
            if (isDirtyPath (file))
                continue;
            if (starFilter && ! isFavouritePath (file))
                continue;

            bool matches = true;
            for (const auto& term : terms)
                if (! k4748p::matchesSearchTerm (term, entry.searchText, entry.foldedTags))
                {
                    matches = false;
                    break;
                }
            if (! matches)
                continue;

            // Counting goes on after the list is full: with a cap of 500 and 620 matches, the
            // label reads "500 / 620".
            ++searchHitCount;
            if (presets.size() < maxSearchRows)
                presets.add (file);
        }

    starLabel.setText (juce::String (presets.size()) + " / " + juce::String (searchHitCount), juce::dontSendNotification);
    presetList.updateContent();
    presetList.deselectAllRows();
    presetList.repaint();
    selectionDetail.clear();
    categoryList.repaint();
    repaint();
}

void NVBankBrowser::clearSearch()
{
    if (searchBox.getText().isNotEmpty())
        searchBox.setText ({}, juce::dontSendNotification);
    searchHitCount = 0;
    starLabel.setText ({}, juce::dontSendNotification);
    // Only a search view falls back to the folder; the favourites view stays as it is.
    if (listMode == 2)
    {
        listMode = 0;
        showFolder (selectedFolder);
        // Folder rows start at row 2 of the category list, so folder 0 is row 2.
        categoryList.selectRow (selectedFolder + 2);
    }
    categoryList.repaint();
    repaint();
}

void NVBankBrowser::onStarClicked()
{
    starFilter = starButton.getToggleState();
    if (listMode == 2)
    {
        runSearch();
        presetList.updateContent();
    }
    repaint();
}

void NVBankBrowser::rerunSearchKeepingSelection()
{
    // runSearch deselects the rows and clears the detail text, so the file and its text are taken
    // first. The file is kept rather than the row, because its row may differ in the new results.
    const int row = presetList.getSelectedRow (0);
    const auto kept = juce::isPositiveAndBelow (row, presets.size()) ? presets[row] : juce::File();
    const auto detail = selectionDetail;
    runSearch();
    presetList.updateContent();
    // A file that no longer matches leaves nothing selected.
    if (kept != juce::File())
        if (const int again = indexOfPath (presets, kept); again >= 0)
        {
            presetList.selectRow (again);
            selectionDetail = detail;
        }
}

juce::String NVBankBrowser::searchStatusText() const
{
    if (listMode != 2)
        return "hover a preset to read what it does. Click loads; double-click loads and closes.";

    const auto q = "\"" + searchBox.getText().trim() + "\"";
    if (bankIndex == nullptr)
        return "still reading the bank - " + q + " will be answered as soon as the first pass finishes.";

    const int unread = bankIndex->unreadCount;
    const int entries = (int) bankIndex->entries.size();
    const int m = searchHitCount;
    // Zero hits are final only when no entry is unread, so this test must come before "nothing
    // matches".
    if (m == 0 && unread > 0)
        return "no match yet for " + q + " - still reading " + juce::String (unread) + " of " + juce::String (entries) +
               " presets.";
    if (m == 0)
        return "nothing matches " + q + ". Descriptions and tags are searched too; type #tag to search tags only." +
               (starFilter ? " The star is lit, so only favorites were considered." : "");
    if (m <= maxSearchRows)
        return juce::String (m) + " match" + (m == 1 ? "" : "es") + " for " + q +
               " - the folder each one lives in is on the right." +
               (unread > 0 ? " Still reading " + juce::String (unread) + " presets." : juce::String());
    return "showing the first " + juce::String (maxSearchRows) + " of " + juce::String (m) + " matches - type another word.";
}
