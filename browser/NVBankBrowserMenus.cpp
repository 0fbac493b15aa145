// The preset menu, the folder menu and opening the tag menu, shown in the editor's own menu.
#include "browser/NVBankBrowser.h"

#include "editor/PluginEditor.h"
#include "platform/Opener.h"
#include "platform/Platform.h"
#include "store/BankFolders.h"
#include "store/BankRoot.h"

#include <cmath>

namespace
{
// The id is what the menu hands back, so a number used in a builder must mean the same in the
// switch of its result handler.
InlineMenu::Item menuRow (int id, const juce::String& text, bool enabled)
{
    return {id, text, enabled, false, juce::String()};
}

bool isThere (const juce::File& file)
{
    // A link whose target is gone may not count as existing, yet the link itself is still there to
    // be deleted.
    return platform::getFileAttributes (file).exists || file.isSymbolicLink();
}
} // namespace

//==============================================================================
NVBankBrowser::PresetMenuTarget NVBankBrowser::presetMenuTarget (int row) const
{
    PresetMenuTarget target;
    // False for a click below the last row; the menu then concerns the folder or view instead of a
    // preset.
    target.hasRow = juce::isPositiveAndBelow (row, presets.size());
    if (target.hasRow)
        target.file = presets[row];
    // Favourites and search hits have no folder of their own, so the bank root stands in. If
    // selectedFolder is out of range, target.folder stays empty.
    if (listMode != 0)
        target.folder = k4748p::initBankRoot();
    else if (juce::isPositiveAndBelow (selectedFolder, folders.size()))
        target.folder = folders[selectedFolder];
    return target;
}

// Rows that do not apply are greyed out, not left out, so the menu keeps its shape. The ids follow
// no order on screen; handlePresetMenuResult goes by the number alone.
std::vector<InlineMenu::Item> NVBankBrowser::buildPresetMenuItems (int row) const
{
    const auto target = presetMenuTarget (row);
    const bool hasRow = target.hasRow;

    juce::String header;
    if (hasRow)
        header = target.file.getFileNameWithoutExtension();
    else if (listMode == 1)
        header = "Favorites";
    else if (listMode == 2)
        header = "Search";
    else
        header = target.folder.getFileName();

    std::vector<InlineMenu::Item> items;
    items.emplace_back (header);
    items.push_back (menuRow (1, "Load preset", hasRow));
    items.emplace_back();
    // Offered in the folder view alone, because the other two views name no single folder to save
    // into.
    items.push_back (menuRow (2, "Save here...", listMode == 0));
    items.push_back (menuRow (3, "Rename...", hasRow));
    items.push_back (menuRow (7, "Edit description and tags...", hasRow));
    items.push_back (menuRow (8, "Tags", hasRow));
    items.push_back (menuRow (4, "Delete", hasRow));
    items.emplace_back();
    items.push_back (menuRow (6, "Save these settings as the startup default", true));
    items.push_back (menuRow (5, "Show in Explorer", true));
    return items;
}

void NVBankBrowser::showPresetMenu (int row, const juce::MouseEvent& e)
{
    lastMenuRequest = {false, row};
    // The target is fixed when the menu opens and captured by value. The row number is not handed
    // on, as it could point to another file by the time an item is chosen.
    const auto target = presetMenuTarget (row);
    juce::Component::SafePointer<NVBankBrowser> safe (this);
    showMenuForEvent (e,
                      buildPresetMenuItems (row),
                      [safe, target] (int id)
                      {
                          // The callback can be called after the browser is deleted; the
                          // SafePointer is null then and the choice is dropped.
                          if (auto* browser = safe.getComponent())
                              browser->handlePresetMenuResult (target, id);
                      });
}

void NVBankBrowser::handlePresetMenuResult (const PresetMenuTarget& target, int id)
{
    const auto& file = target.file;
    switch (id)
    {
        case 1:
            // The list may have changed while the menu was open: the file is looked up again.
            if (target.hasRow)
            {
                if (const int row = indexOfPath (presets, file); row >= 0)
                    loadPresetRow (row, true);
                else
                    setStatus (describeReadFailure (file, "nothing loaded"));
            }
            break;
        case 2:
            // The same call that Ctrl+Shift+S makes.
            openSavePanel (true);
            break;
        case 3:
            if (target.hasRow)
            {
                // Selecting first makes the list show which file the panel is about.
                selectMenuFile (file);
                openRenameOf (file);
            }
            break;
        case 4:
            if (target.hasRow)
            {
                selectMenuFile (file);
                // Gone already: the delete's own gone line at once, no question first.
                if (isThere (file))
                    askDeletePreset (file);
                else
                    deletePresetToTrash (file.getFullPathName());
            }
            break;
        case 5:
            // On a preset the folder around it is shown, elsewhere the folder of the view.
            if (target.hasRow)
                revealInFileManager (file, true);
            else
                revealInFileManager (target.folder, false);
            break;
        case 6:
            saveAsStartupDefault();
            break;
        case 7:
            if (target.hasRow)
            {
                selectMenuFile (file);
                openEditDescriptionOf (file);
            }
            break;
        case 8:
            if (target.hasRow)
                showTagMenu (file, lastMenuPosition());
            break;
        default:
            break;
    }
}

void NVBankBrowser::selectMenuFile (const juce::File& file)
{
    // Not listed any more: no other row may look like the one being worked on.
    if (! selectPresetRow (file))
        presetList.deselectAllRows();
}

//==============================================================================
NVBankBrowser::FolderMenuTarget NVBankBrowser::folderMenuTarget (int row) const
{
    FolderMenuTarget target;
    // Rows 0 and 1 are views. Row 2, the bank root, is neither view nor folder, which keeps
    // renaming and deleting away from it.
    target.isView = row == 0 || row == 1;
    // With four folders the rows 3 to 5 pass and stand for folders[1] to folders[3]. A click below
    // the last row fails and gets the root's menu.
    target.isFolder = row >= 3 && row - 2 < folders.size();
    if (target.isFolder)
        target.folder = folders[row - 2];
    return target;
}

// Counts on disk each time the menu is built, so the number is that of the moment of opening. A
// folder holding nothing but other files gets the text without a number.
juce::String NVBankBrowser::folderDeleteRowText (const juce::File& folder)
{
    // Hidden files go to the Trash with the folder; linked folders are never entered.
    int presetCount = 0, otherCount = 0;
    k4748p::countFolderContents (folder, presetCount, otherCount, true);
    if (presetCount == 0)
        return "Delete folder...";
    // One preset gives "Delete folder (1 preset)...", three give "Delete folder (3 presets)...".
    return "Delete folder (" + juce::String (presetCount) + (presetCount == 1 ? " preset)..." : " presets)...");
}

std::vector<InlineMenu::Item> NVBankBrowser::buildFolderMenuItems (int row) const
{
    const auto target = folderMenuTarget (row);
    std::vector<InlineMenu::Item> items;
    if (target.isView)
    {
        items.emplace_back (juce::String (row == 0 ? "Favorites" : "Search"));
        items.push_back (menuRow (4, "Show preset bank in Explorer", true));
        return items;
    }

    // Reached for the root row and for empty space below the folders.
    if (! target.isFolder)
    {
        items.emplace_back (juce::String ("Preset bank"));
        items.push_back (menuRow (1, "New folder...", true));
        items.emplace_back();
        items.push_back (menuRow (4, "Show in Explorer", true));
        return items;
    }

    items.emplace_back (target.folder.getFileName());
    items.push_back (menuRow (1, "New folder...", true));
    items.push_back (menuRow (2, "Rename folder...", true));
    items.push_back (menuRow (3, folderDeleteRowText (target.folder), true));
    items.emplace_back();
    items.push_back (menuRow (4, "Show in Explorer", true));
    return items;
}

void NVBankBrowser::showFolderMenu (int row, const juce::MouseEvent& e)
{
    lastMenuRequest = {true, row};
    const auto target = folderMenuTarget (row);
    juce::Component::SafePointer<NVBankBrowser> safe (this);
    showMenuForEvent (e,
                      buildFolderMenuItems (row),
                      [safe, target] (int id)
                      {
                          if (auto* browser = safe.getComponent())
                              browser->handleFolderMenuResult (target, id);
                      });
}

void NVBankBrowser::handleFolderMenuResult (const FolderMenuTarget& target, int id)
{
    // The menu of a view has no command but 4; any other id is turned away here as well.
    if (target.isView && id != 4)
        return;

    switch (id)
    {
        case 1:
            openNewFolder();
            break;
        case 2:
            if (target.isFolder)
                openRenameFolder (target.folder);
            break;
        case 3:
            if (target.isFolder)
                confirmDeleteFolder (target.folder);
            break;
        case 4:
            // Views and the root row carry no folder in their target, so the bank root is opened
            // for them.
            revealInFileManager (target.isFolder ? target.folder : k4748p::getBankRoot(), false);
            break;
        default:
            break;
    }
}

//==============================================================================
PluginEditor* NVBankBrowser::findEditor() const
{
    // Null while the browser is not inside an editor. The menu methods below then show nothing,
    // and those with a bool result return false.
    return findParentComponentOfClass<PluginEditor>();
}

bool NVBankBrowser::showMenuForEvent (const juce::MouseEvent& e,
                                      std::vector<InlineMenu::Item> items,
                                      std::function<void (int)> onSelect)
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return false;

    // The event's position is relative to the component that received it, so that component has to
    // be the anchor, often a list and not the browser.
    auto* anchor = e.eventComponent != nullptr ? e.eventComponent : static_cast<juce::Component*> (this);
    editor->showMenu (*anchor, e.getPosition(), std::move (items), std::move (onSelect));
    return true;
}

bool NVBankBrowser::showMenuAtPoint (juce::Point<int> positionInEditor,
                                     std::vector<InlineMenu::Item> items,
                                     std::function<void (int)> onSelect)
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return false;

    // The point is in the editor's own coordinates, hence the editor as its own anchor.
    editor->showMenu (*editor, positionInEditor, std::move (items), std::move (onSelect));
    return true;
}

juce::Point<int> NVBankBrowser::lastMenuPosition() const
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return {};

    // Only direct children of the editor are searched. If there is no menu among them, the result
    // is the origin.
    for (auto* child : editor->getChildren())
        if (auto* menu = dynamic_cast<InlineMenu*> (child))
        {
            // The menu keeps its point in design units; the editor shows menus from its own
            // coordinates. Rounding up lands on the same design unit again at any scale of 1 or more.
            const auto kept = menu->getLastOpeningPoint();
            const float s = editor->getUiScale() > 0.0f ? editor->getUiScale() : 1.0f;
            // At a scale of 1.5, unit 7 is 10.5 and becomes 11; 11 / 1.5 cut to a whole number is
            // 7 again, while 10 would give 6. The small amount taken off stops a product such as
            // 11.0001 from being rounded up to 12.
            const auto up = [s] (int v) { return (int) std::ceil ((float) v * s - 1.0e-3f); };
            return {up (kept.x), up (kept.y)};
        }
    return {};
}

void NVBankBrowser::showTagMenu (const juce::File& file, juce::Point<int> positionInEditor)
{
    showTagMenuOn (file, nullptr, positionInEditor);
}

// With an anchor the point is relative to it; with null it is relative to the editor.
void NVBankBrowser::showTagMenuOn (const juce::File& file, juce::Component* anchor, juce::Point<int> point)
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return;

    auto menu = buildTagMenuItems (file);
    // A copy, because the items are moved into the editor while the callback still needs the whole
    // menu to interpret the chosen id.
    auto items = menu.items;
    juce::Component::SafePointer<NVBankBrowser> safe (this);
    editor->showMenu (anchor != nullptr ? *anchor : *editor,
                      point,
                      std::move (items),
                      [safe, menu] (int id)
                      {
                          if (auto* browser = safe.getComponent())
                              browser->handleTagMenuResult (menu, id);
                      });
}

void NVBankBrowser::revealInFileManager (const juce::File& target, bool isPresetFile)
{
    // Without a bank root or with an empty target nothing happens and no message appears.
    if (! k4748p::hasBankRoot() || target == juce::File())
        return;

    // The file manager gets a folder only: a preset file is never opened, let alone run.
    const auto folder = isPresetFile ? target.getParentDirectory() : target;
    // A failure to open is reported in the status line with the platform's own error text.
    if (const auto result = platform::openFileOrFolder (folder); ! result.ok())
        setStatus (result.error);
}
