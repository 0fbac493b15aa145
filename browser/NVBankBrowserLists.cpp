// The plain folder view of the frame, and selecting rows by file. The categories, rows and
// views the user works with are built over these by the lists' part.
#include "browser/NVBankBrowser.h"

#include "browser/GlyphFitLAF.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankFolders.h"
#include "store/PresetTextRules.h"

void NVBankBrowser::showFolder (int index)
{
    presets.clear();
    if (juce::isPositiveAndBelow (index, folders.size()))
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folders[index], false, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (file.getFileName().endsWithIgnoreCase (".K4748Preset") &&
                ! k4748p::isTempFileName (file.getFileNameWithoutExtension()))
                presets.add (file);
        }
        std::sort (presets.begin(),
                   presets.end(),
                   [] (const juce::File& a, const juce::File& b) { return k4748p::compareBankPaths (a, b) < 0; });
        selectedFolder = index;
    }
    presetList.updateContent();
    presetList.repaint();
}

void NVBankBrowser::clearSearch()
{
    if (searchBox.getText().isNotEmpty())
        searchBox.setText ({}, juce::dontSendNotification);
    if (listMode == 2)
    {
        listMode = 0;
        showFolder (selectedFolder);
        categoryList.selectRow (selectedFolder + 2);
    }
}

bool NVBankBrowser::selectPresetRow (const juce::File& file)
{
    for (int row = 0; row < presets.size(); ++row)
        if (presets[row] == file)
        {
            presetList.selectRow (row);
            folderClickedLast = false;
            return true;
        }
    return false;
}

void NVBankBrowser::selectLoadedPreset()
{
    juce::String path;
    {
        const juce::ScopedLock held (processor.presetStateLock);
        path = processor.getCurrentPresetPath();
    }

    const auto attributes = platform::getFileAttributes (juce::File (path));
    if (path.isEmpty() || ! attributes.exists || attributes.isFolder)
    {
        presetList.deselectAllRows();
        return;
    }

    const juce::File file (path);
    if (listMode == 0)
        for (int i = 0; i < folders.size(); ++i)
            if (folders[i] == file.getParentDirectory())
            {
                showFolder (i);
                categoryList.selectRow (i + 2);
                break;
            }

    if (! selectPresetRow (file))
        presetList.deselectAllRows();
}

int NVBankBrowser::getNumRows()
{
    return presets.size();
}

void NVBankBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A plain row; stars, the folder column and the detail line come with the lists' part.
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    if (selected)
        g.fillAll (p[53]);
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return;
    g.setColour (p[23]);
    g.setFont (juce::Font ((float)height * 0.6f));
    g.drawText (presets[row].getFileNameWithoutExtension(),
                8,
                0,
                juce::jmax (0, width - 16),
                height,
                juce::Justification::centredLeft,
                true);
}

//==============================================================================
int BrowserCatModel::getNumRows()
{
    return owner == nullptr ? 0 : 2 + owner->folders.size();
}

juce::String BrowserCatModel::rowText (int row) const
{
    if (owner == nullptr)
        return {};
    if (row == 0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85  Favorites"));
    if (row == 1)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x95  Search"));
    if (row == 2)
        return "All / root";
    if (! juce::isPositiveAndBelow (row - 2, owner->folders.size()))
        return {};
    return owner->folders[row - 2].getFileName();
}

void BrowserCatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A plain row; counts, depth indents and the drop highlight come with the lists' part.
    if (owner == nullptr)
        return;
    applyPaletteFor (owner);
    const auto& p = UiPalette::current();
    if (selected)
        g.fillAll (p[53]);
    int indent = 0;
    if (row > 2 && juce::isPositiveAndBelow (row - 2, owner->folders.size()))
        indent = owner->folders[row - 2].getRelativePathFrom (owner->folders[0]).retainCharacters ("/").length() + 1;
    const auto colour = row == 0 ? p[48] : p[row >= 2 && ! selected ? 24 : 23];
    g.setColour (colour);
    g.setFont (juce::Font ((float)height * 0.6f));
    int x = 8 + indent * height / 2;
    auto text = rowText (row);

    // The chrome font has no star or magnifier: both are drawn.
    if (row < 2)
    {
        const float side = (float)height * 0.6f;
        const juce::Rectangle<float> icon ((float)x, ((float)height - side) * 0.5f, side, side);
        if (row == 0)
        {
            g.fillPath (makeStarPath (side, side), juce::AffineTransform::translation (icon.getX(), icon.getY()));
        }
        else
        {
            const auto lens = icon.withSizeKeepingCentre (side * 0.62f, side * 0.62f).translated (-side * 0.1f, -side * 0.1f);
            g.drawEllipse (lens, juce::jmax (1.0f, side * 0.1f));
            g.drawLine (lens.getRight() - side * 0.06f,
                        lens.getBottom() - side * 0.06f,
                        icon.getRight() - side * 0.08f,
                        icon.getBottom() - side * 0.08f,
                        juce::jmax (1.0f, side * 0.12f));
        }
        x += juce::roundToInt (side) + 6;
        text = text.fromFirstOccurrenceOf ("  ", false, false);
    }
    g.drawText (text, x, 0, juce::jmax (0, width - x - 4), height, juce::Justification::centredLeft, true);
}

void BrowserCatModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (owner == nullptr || e.mods.isPopupMenu())
        return;
    if (row >= 2)
    {
        owner->listMode = 0;
        owner->showFolder (row - 2);
    }
}
