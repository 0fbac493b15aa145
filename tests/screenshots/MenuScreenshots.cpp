// The browser's three menus (preset, folder, tags) over the open browser inside the editor,
// at window scale 1 and 1.5.
#include "MenuScreenshots.h"

#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "store/PresetFile.h"

namespace
{
// Takes the path below the bank root without its extension and derives the stored name from the
// file: "Stems/Drum Bus" becomes Stems/Drum Bus.K4748Preset with the name "Drum Bus". The parent
// folder is created first, so the order of the calls does not matter.
void writePreset (const juce::String& relative, const juce::String& note, const juce::StringArray& tags)
{
    const auto file = k4748p::getBankRoot().getChildFile (relative + ".K4748Preset");
    file.getParentDirectory().createDirectory();
    k4748p::ValueRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.note = note;
    record.tags = tags;
    k4748p::writePresetFile (file, record, nullptr, true);
}

// Builds a single right click without a real mouse. The position is in target's own coordinates
// and serves as both the press and the current point, with one time for both, so the event reads
// as a click and not as a drag.
juce::MouseEvent rightClickAt (juce::Component& target, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position.toFloat(),
                             juce::ModifierKeys::rightButtonModifier,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             now,
                             position.toFloat(),
                             now,
                             1,
                             false);
}
} // namespace

void takeMenuScreenshots (PluginEditor& editor, const std::function<void (const juce::String&)>& take)
{
    writePreset ("Mastering/Loud and Clear", "Up front, for dense mixes.", {"loud", "bright"});
    writePreset ("Mastering/Gentle Glue", "Barely there.", {"soft", "glue"});
    writePreset ("Mastering/Night Drive", "", {"loud", "dark"});
    writePreset ("Stems/Drum Bus", "Holds the transients.", {"drums", "loud"});
    writePreset ("Stems/Vocal Lift", "", {"vocal"});

    // Without a browser no scene is taken, though the presets above are already written.
    auto* browser = editor.getBankBrowser();
    if (browser == nullptr)
        return;
    auto& b = *browser;
    const auto mastering = k4748p::getBankRoot().getChildFile ("Mastering");
    const auto width = editor.getWidth();

    // 2163 is 1.5 times 1442. The height follows the 1442 to 643 ratio: 643 at the first width,
    // 964.5 before rounding at the second.
    for (const auto& [scaleName, w] : {std::pair<juce::String, int>{"1", 1442}, std::pair<juce::String, int>{"1.5", 2163}})
    {
        editor.setSize (w, juce::roundToInt (w * 643.0 / 1442.0));
        b.setOpen (true);
        b.startPoll();
        // The list must be complete before the folder is looked up: wait up to ten seconds for the
        // poll thread to end, then run the message loop for 50 ms so that anything posted to this
        // thread is handled.
        b.pollThread.waitForThreadToExit (10000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        const int folder = b.folderIndexOf (mastering);
        b.showFolder (folder);
        b.categoryList.selectRow (folder + 2);
        // Used both as the list row and as the index into presets, so the preset menu and the tag
        // menu concern the same entry. It needs at least two presets in Mastering; three are
        // written above.
        const int row = 1;
        const auto rowCentre = b.presetList.getRowPosition (row, true).getCentre();
        // The handler is called directly, so no event has to travel through the list.
        b.listBoxItemClicked (row, rightClickAt (b.presetList, rowCentre));
        take ("browser-menu-preset-scale-" + scaleName);

        // The tag menu where the preset menu stood.
        b.showTagMenu (b.presets[row], b.lastMenuPosition());
        take ("browser-menu-tags-scale-" + scaleName);
        // Closed here so that the tag menu cannot remain in the folder scene.
        editor.getInlineMenu().close();

        // The category list has its own model, and its rows are the folder index plus two, as in
        // selectRow above.
        b.catModel.listBoxItemClicked (
            folder + 2, rightClickAt (b.categoryList, b.categoryList.getRowPosition (folder + 2, true).getCentre()));
        take ("browser-menu-folder-scale-" + scaleName);
        editor.getInlineMenu().close();
        b.setOpen (false);
    }
    // Restores the width saved before the loop; the height is worked out from it by the same ratio
    // and not taken from the earlier size.
    editor.setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
}
