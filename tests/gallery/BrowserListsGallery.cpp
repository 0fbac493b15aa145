// The browser's lists in their three modes, and the bank bar plain, modified and gone.
#include "BrowserGalleryBank.h"
#include "Gallery.h"
#include "browser/NVBankBar.h"
#include "browser/NVBankBrowser.h"
#include "editor/UiPalette.h"
#include "processor/PluginProcessor.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"

namespace
{
/** Stars on a few presets for one render; the settings' own list comes back afterwards. */
struct GalleryStars
{
    // The initialiser runs before the constructor body, so this holds the list as it was before
    // the starred keys are saved over it.
    juce::StringArray before = k4748p::loadFavourites();

    explicit GalleryStars (std::initializer_list<const char*> relative)
    {
        juce::StringArray keys;
        // Favourites are saved as bank keys, not as paths, so each relative path is first resolved
        // against the bank root.
        for (const auto* r : relative)
            keys.add (k4748p::bankKeyForFile (k4748p::getBankRoot().getChildFile (r)));
        k4748p::saveFavourites (keys);
    }
    // Runs as listsPage returns. The browser there is declared after the stars, so it is painted
    // and destroyed before the old list is written back.
    ~GalleryStars() { k4748p::saveFavourites (before); }
};

// Paths relative to the bank root, matching files that the browser pages' processor writes on
// first use. Others, such as Mastering/Quiet Jazz, stay out, so a folder shows starred and plain
// rows together.
const std::initializer_list<const char*> starred{"Bright Master.K4748Preset",
                                                 "Mastering/Pop Glue.K4748Preset",
                                                 "Mastering/Vinyl Cut.K4748Preset",
                                                 "Mastering/Stems/Drum Bus.K4748Preset",
                                                 "Broadcast/EBU R128.K4748Preset"};

// Renders one browser page. The arrange callback runs after the bank has been read and before
// painting, so it can rely on the folder list and its selections end up in the image.
juce::Image listsPage (PhosphorTheme& theme, const juce::String& title, const std::function<void (NVBankBrowser&)>& arrange)
{
    UiPalette::current() = UiPalette::fromTheme (theme);
    // Must come before the stars: the first call moves the documents folder to the gallery's own
    // and fills the bank, and the stars' keys are built from that bank root.
    auto& processor = browserGalleryProcessor();
    const GalleryStars stars (starred);

    const int width = 720, height = 480, margin = 20;
    juce::Image image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin + 20, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    gallery::caption (g, theme, title, {margin, 2, width, 16});

    NVBankBrowser browser (processor);
    browser.setBounds (margin, margin + 20, width, height);
    browser.setVisible (true);
    browser.rereadBank();
    arrange (browser);
    gallery::paintAt (g, browser);
    browser.setVisible (false);
    return image;
}

juce::Image folderMode (PhosphorTheme& theme)
{
    return listsPage (theme,
                      "folder mode: stars and a selected row",
                      [] (NVBankBrowser& b)
                      {
                          // The folder is looked up by name because its index depends on the
                          // bank's contents. Folder i sits at row i + 2 of the category list, so
                          // index 1 would be row 3.
                          for (int i = 0; i < b.folders.size(); ++i)
                              if (b.folders[i].getFileName() == "Mastering")
                              {
                                  b.showFolder (i);
                                  b.categoryList.selectRow (i + 2);
                              }
                          b.presetList.selectRow (1);
                          b.showDetailFor (1);
                      });
}

juce::Image favouritesMode (PhosphorTheme& theme)
{
    return listsPage (theme,
                      "favorites with the folder column",
                      [] (NVBankBrowser& b)
                      {
                          b.showFavourites();
                          // Row 0 lies before the folder rows, which start at 2. The preset list
                          // then selects its third row, which the five stars are enough to fill.
                          b.categoryList.selectRow (0);
                          b.presetList.selectRow (2);
                      });
}

juce::Image searchMode (PhosphorTheme& theme)
{
    return listsPage (theme,
                      "search results with the count and the status text",
                      [] (NVBankBrowser& b)
                      {
                          // The index is built here, in the same call, and handed to the browser
                          // before the search runs, so the results are there when the page is
                          // painted.
                          auto index = std::make_shared<BankIndex>();
                          bankindex::buildBankIndex (k4748p::getBankRoot(), nullptr, *index, nullptr);
                          b.bankIndex = index;
                          // Set without a notification, so the text box does not start a search
                          // itself; the explicit runSearch below does it once. "mast" occurs in
                          // Bright Master and Loud Master and in the folder name Mastering.
                          b.searchBox.setText ("mast", juce::dontSendNotification);
                          b.runSearch();
                          b.categoryList.selectRow (1);
                      });
}

juce::Image barPage (PhosphorTheme& theme, const juce::String& title, bool modified, bool gone)
{
    UiPalette::current() = UiPalette::fromTheme (theme);
    auto& processor = browserGalleryProcessor();
    // The processor is shared with the other browser pages, so its current preset is kept here and
    // put back at the end.
    const auto path = processor.getCurrentPresetPath();
    const auto name = processor.getCurrentPresetName();

    const int margin = 12;
    juce::Image image (juce::Image::ARGB, 2 * margin + 520, 2 * margin + 20 + 2 * 42, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    gallery::caption (g, theme, title, {margin, 2, 520, 16});

    // At the header's height and at twice that.
    int y = margin + 16;
    for (const int h : {21, 42})
    {
        // Points the processor at a file the gallery never writes, before the bar is built on it.
        if (gone)
            processor.setCurrentPreset (k4748p::getBankRoot().getChildFile ("Gone Glue For Dense Mixes.K4748Preset"),
                                        "Gone Glue For Dense Mixes");
        NVBankBar bar (processor, nullptr);
        bar.setPresetName (gone ? "Gone Glue For Dense Mixes" : "Pop Glue");
        bar.modified = modified;
        bar.setBounds (margin, y, h * 12, h);
        gallery::paintAt (g, bar);
        y += h + 8;
    }
    // An empty path means no preset was loaded before, which is restored by clearing; a juce::File
    // made from an empty string would not name a preset.
    if (gone && path.isEmpty())
        processor.clearCurrentPreset();
    else if (gone)
        processor.setCurrentPreset (juce::File (path), name);
    return image;
}

juce::Image barPlain (PhosphorTheme& theme)
{
    return barPage (theme, "bank bar", false, false);
}

juce::Image barModified (PhosphorTheme& theme)
{
    return barPage (theme, "bank bar, settings changed since the load", true, false);
}

juce::Image barGone (PhosphorTheme& theme)
{
    return barPage (theme, "bank bar, the loaded file deleted", false, true);
}

const gallery::Registration folderPage{"browser-lists-folder", folderMode};
const gallery::Registration favouritesPage{"browser-lists-favourites", favouritesMode};
const gallery::Registration searchPage{"browser-lists-search", searchMode};
const gallery::Registration barPlainPage{"bankbar-plain", barPlain};
const gallery::Registration barModifiedPage{"bankbar-modified", barModified};
const gallery::Registration barGonePage{"bankbar-gone", barGone};
} // namespace
