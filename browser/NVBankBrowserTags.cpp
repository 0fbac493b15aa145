// EDIT DESCRIPTION AND TAGS, the tag toggle and the rows of the tag menu.
#include "browser/NVBankBrowser.h"

#include "browser/BankIndex.h"
#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "store/BankFolders.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/SafeWrite.h"
#include "store/SaveTarget.h"
#include "store/SearchFolding.h"

#include <algorithm>
#include <map>

namespace
{
// Edits the description and tags stored in a preset file and builds the menu that toggles single
// tags. The panel route reads the file, remembers its time and size, and writes on confirm only if
// both still hold; the menu route changes one tag inside the document as it is edited. Both take
// the file time before writing and pass it to followOwnRewrite, which brings the processor's
// record of the preset up to the new time. Menu ids link buildTagMenuItems to handleTagMenuResult.
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String joinedTags (const juce::StringArray& tags)
{
    return k4748p::splitTags (tags.joinIntoString (",")).joinIntoString (", ");
}

// The tags the document holds now (its first tags entry), as the reader splits them.
juce::StringArray documentTags (const juce::XmlElement& root)
{
    // Only the first matching entry counts. The element name is compared without regard to case,
    // the id exactly, and a document with no such entry has no tags.
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) &&
            child->getStringAttribute (ids::idAttribute) == ids::presetTagsKey)
            return k4748p::splitTags (child->getStringAttribute (ids::valueAttribute));
    return {};
}
} // namespace

void NVBankBrowser::followOwnRewrite (const juce::File& file, std::int64_t timeBefore)
{
    {
        juce::String current;
        juce::int64 currentTime = 0;
        juce::String name;
        {
            // The lock covers just the copying of the three values, so they belong together; it is
            // released before setCurrentPreset is called.
            const juce::ScopedLock held (processor.presetStateLock);
            current = processor.getCurrentPresetPath();
            currentTime = processor.getCurrentPresetTime();
            name = processor.getCurrentPresetName();
        }
        // Only a loaded preset that was in step with its file stays in step.
        if (current.isNotEmpty() && juce::File (current) == file && currentTime == timeBefore)
            processor.setCurrentPreset (file, name);
    }
    {
        const juce::ScopedLock held (processor.presetStateLock);
        // The path is given as both old and new, because an edit in place changes only the file
        // time.
        processor.abSlots.updatePresetRef (
            file.getFullPathName(), file.getFullPathName(), {}, timeBefore, bankindex::fileTimeMs (file));
    }
    acknowledgeOwnWrite();
}

void NVBankBrowser::openEditDescription()
{
    const int row = presetList.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        setStatus ("Select a preset first, then EDIT DESCRIPTION AND TAGS.");
        return;
    }

    openEditDescriptionOf (presets[row]);
}

void NVBankBrowser::openEditDescriptionOf (const juce::File& file)
{
    // Attributes are taken before the contents. If the file changes between the two reads, the
    // older time is kept and the confirm refuses to write.
    const auto seen = platform::getFileAttributes (file);
    k4748p::ValueRecord record;
    if (! k4748p::readPresetFile (file, record))
    {
        setStatus (describeReadFailure (file, "nothing changed"));
        return;
    }

    PanelSetup setup;
    setup.mode = PanelMode::editDescription;
    setup.name = file.getFileNameWithoutExtension();
    setup.description = k4748p::normaliseModeLine (record.note, false, 0);
    setup.tags = joinedTags (record.tags);
    const DescriptionCapture captured{file, seen.modifiedMs, seen.size};
    // The capture is copied into the callback, which runs after this method has returned.
    setup.onConfirm = [this, captured] { applyDescriptionAndTags (captured); };
    openSavePanelIn (setup);
}

void NVBankBrowser::applyDescriptionAndTags (const DescriptionCapture& captured)
{
    confirmDescriptionAndTags (captured, savePanel.descriptionEditor.getText(), savePanel.tagsEditor.getText());
}

bool NVBankBrowser::confirmDescriptionAndTags (const DescriptionCapture& captured,
                                               const juce::String& description,
                                               const juce::String& tagsText)
{
    // The typed text is checked before the file is touched, and a refusal leaves the panel open
    // with the text in it.
    if (! checkNoteLength (description) || ! checkTags (tagsText))
        return false;

    const auto& file = captured.file;
    const auto name = file.getFileNameWithoutExtension();
    const auto now = platform::getFileAttributes (file);
    if (file == juce::File() || ! now.exists || now.isFolder)
    {
        setStatus (quoted (name) + " is gone (moved or deleted outside K4748). Nothing was written.");
        return false;
    }
    // Either difference is enough: a file rewritten with the same time but another size is still
    // refused.
    if (now.modifiedMs != captured.timeAtOpen || now.size != captured.sizeAtOpen)
    {
        setStatus (quoted (name) + " changed on disk since you opened EDIT DESCRIPTION AND TAGS (another instance, or " +
                   k4748p::fileManagerName() +
                   "). Nothing was written - close this and reopen it to work from the current contents.");
        return false;
    }

    // Must be the time before the rewrite, since followOwnRewrite compares it with the time the
    // processor holds for the loaded preset.
    const auto t0 = now.modifiedMs;
    if (! k4748p::rewriteNoteAndTags (file, description, k4748p::splitTags (tagsText)))
    {
        const auto locked = k4748p::checkWritable (file);
        setStatus (locked.isNotEmpty() ? locked : juce::String ("Could not update that preset's description and tags."));
        return false;
    }

    followOwnRewrite (file, t0);
    // The panel closes only after a successful write, so a failed one does not lose what was
    // typed.
    savePanel.setVisible (false);
    editDescriptionPending = false;
    showDetailFor (presetList.getSelectedRow (0));
    if (listMode != 0)
        postRefresh();
    setStatus ("Description and tags updated for " + quoted (name) + ".");
    return true;
}

void NVBankBrowser::toggleTag (const juce::File& file, const juce::String& tag)
{
    k4748p::ValueRecord record;
    if (! k4748p::readPresetFile (file, record))
    {
        setStatus ("Could not read that preset.");
        return;
    }

    // The new tags come from the document the edit reads, so a change made meanwhile is kept.
    bool added = false;
    // Tells a tag that was turned down from a file that could not be written; both come back as a
    // failed edit.
    juce::String refusal;
    const auto edit = [&] (juce::XmlElement& root)
    {
        if (! root.getTagName().equalsIgnoreCase (ids::stateType))
            return false;
        auto tags = documentTags (root);
        // Case is ignored, so toggling "Warm" removes a stored "warm" instead of adding a second
        // tag.
        const int at = tags.indexOf (tag, true);
        added = at < 0;
        // Limits are checked only when adding, so a tag can still be removed from a list that
        // already breaks them.
        if (added)
        {
            tags.add (tag);
            if (const auto problem = k4748p::validateTag (tag); problem.isNotEmpty())
                refusal = k4748p::capitaliseFirstLetter (problem);
            else if (const auto listProblem = k4748p::validateTags (joinedTags (tags)); listProblem.isNotEmpty())
                refusal = k4748p::capitaliseFirstLetter (listProblem);
            if (refusal.isNotEmpty())
                return false;
        }
        else
        {
            tags.remove (at);
        }
        k4748p::setExtraValue (root, ids::presetTagsKey, k4748p::joinTags (tags));
        return true;
    };

    const auto t0 = bankindex::fileTimeMs (file);
    if (! k4748p::editPresetFile (file, edit))
    {
        if (refusal.isNotEmpty())
        {
            setStatus (refusal);
            return;
        }
        const auto locked = k4748p::checkWritable (file);
        setStatus (locked.isNotEmpty() ? locked : juce::String ("Could not update that preset's tags."));
        return;
    }

    followOwnRewrite (file, t0);
    if (listMode != 0)
        postRefresh();
    showDetailFor (presetList.getSelectedRow (0));
    setStatus (quoted (tag) + (added ? " added to " : " removed from ") + quoted (file.getFileNameWithoutExtension()) + ".");
}

//==============================================================================
void NVBankBrowser::collectBankTags (std::vector<std::pair<juce::String, int>>& counts, juce::StringArray& display) const
{
    counts.clear();
    display.clear();
    if (bankIndex == nullptr)
        return;

    // Keyed by folded text, so spellings that fold alike share one count. try_emplace keeps the
    // text met first: if "Warm" and then "warm" fold alike, the result is one tag "Warm" with
    // count 2.
    std::map<juce::String, std::pair<int, juce::String>> seen;
    for (const auto& entry : bankIndex->entries)
        for (const auto& tag : entry.tags)
        {
            const auto folded = k4748p::foldForSearch (tag);
            if (folded.isEmpty())
                continue;
            auto [it, fresh] = seen.try_emplace (folded, 0, tag);
            ++it->second.first;
        }

    for (const auto& [folded, countAndText] : seen)
        counts.emplace_back (folded, countAndText.first);
    // Most used first, equal counts in alphabetical order.
    std::sort (counts.begin(),
               counts.end(),
               [] (const auto& a, const auto& b)
               {
                   if (a.second != b.second)
                       return a.second > b.second;
                   return a.first.compareIgnoreCase (b.first) < 0;
               });
    // Filled after the sort so that display[i] and counts[i] are the same tag; buildTagMenuItems
    // relies on that.
    for (const auto& [folded, count] : counts)
        display.add (seen[folded].second);
}

NVBankBrowser::TagMenu NVBankBrowser::buildTagMenuItems (const juce::File& file) const
{
    TagMenu menu;
    menu.file = file;
    k4748p::ValueRecord record;
    const bool readable = k4748p::readPresetFile (file, record);
    menu.items.emplace_back (file.getFileNameWithoutExtension() + " - tags");
    if (! readable)
    {
        menu.items.emplace_back (0, "(could not read that preset)", false, false, juce::String());
        return menu;
    }

    std::vector<std::pair<juce::String, int>> counts;
    juce::StringArray display;
    collectBankTags (counts, display);

    juce::StringArray listedFolded;
    const auto addTagItem = [&] (const juce::String& tag, bool ticked)
    {
        const auto folded = k4748p::foldForSearch (tag);
        // Stays 0 for a tag the index does not hold, for instance when there is no index yet.
        int count = 0;
        for (const auto& [f, n] : counts)
            if (f == folded)
                count = n;
        // The id uses the size before the name is added, so the first tag gets 100 and id minus
        // 100 is its place in tagNames.
        menu.items.emplace_back (
            100 + menu.tagNames.size(), tag + "  (" + juce::String (count) + ")", true, ticked, juce::String());
        menu.tagNames.add (tag);
        listedFolded.add (folded);
    };

    // The file's own tags come first and ticked, so the row limit cuts bank tags before it cuts
    // these.
    for (const auto& tag : record.tags)
        if (menu.tagNames.size() < maxTagRows)
            addTagItem (tag, true);
    // Compared in folded form, so a tag already ticked is not offered again in another spelling.
    for (int i = 0; i < (int) counts.size() && menu.tagNames.size() < maxTagRows; ++i)
        if (! listedFolded.contains (counts[(size_t) i].first))
            addTagItem (display[i], false);

    menu.items.emplace_back();
    menu.items.emplace_back (1, "New tag...", true, false, juce::String());
    // Shares id 1 with "New tag...", so both rows open the description and tags panel.
    if (menu.tagNames.size() < (int) counts.size())
        menu.items.emplace_back (
            1, "More tags... (" + juce::String ((int) counts.size()) + " in the bank)", true, false, juce::String());
    return menu;
}

void NVBankBrowser::handleTagMenuResult (const TagMenu& menu, int id)
{
    if (id == 1)
    {
        // The menu's file, listed or not: a vanished one says so instead of editing another row.
        if (! platform::getFileAttributes (menu.file).isRegularFile)
        {
            setStatus ("Moved or vanished; nothing changed.");
            return;
        }
        selectPresetRow (menu.file);
        openEditDescriptionOf (menu.file);
        return;
    }
    // With 5 tags, ids 100 to 104 are accepted and 102 toggles the third. The 0 of a dismissed
    // menu does nothing.
    if (id >= 100 && id < 100 + menu.tagNames.size())
        toggleTag (menu.file, menu.tagNames[id - 100]);
}
