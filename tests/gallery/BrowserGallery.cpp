// The bank browser over a small bank of its own, at the design size and at double size.
#include "BrowserGalleryBank.h"
#include "Gallery.h"
#include "browser/NVBankBrowser.h"
#include "editor/UiPalette.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"

#include <iostream>
#include <memory>

namespace
{
// The gallery's bank lives in a folder of its own, never in a user's Documents. The override
// must come before anything asks for the bank root: this file's pages register (and render)
// before the pages that build a processor, and the first render sets it.
struct GalleryDocuments
{
    juce::File folder = juce::File::createTempFile ("gallery-documents");

    GalleryDocuments()
    {
        folder.createDirectory();
        platform::setSpecialFolderOverride (platform::SpecialFolder::documents, folder);
        if (! k4748p::getBankRoot().isAChildOf (folder))
            std::cerr << "browser pages: the bank root was fixed before them; they show that bank\n";
    }
    ~GalleryDocuments() { folder.deleteRecursively(); }
};

void writePreset (const juce::String& relative, const juce::String& note, const juce::StringArray& tags)
{
    const auto file = k4748p::getBankRoot().getChildFile (relative);
    if (file.existsAsFile())
        return;
    file.getParentDirectory().createDirectory();
    k4748p::ValueRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.note = note;
    record.tags = tags;
    k4748p::writePresetFile (file, record, nullptr, true);
}

PluginProcessor& browserProcessor()
{
    static const GalleryDocuments documents;
    static const std::unique_ptr<PluginProcessor> processor = []
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        writePreset ("Bright Master.K4748Preset", "Open top, gentle hold.", {"bright"});
        writePreset ("Loud and Clean.K4748Preset", "", {});
        writePreset ("Mastering/Pop Glue.K4748Preset", "Glue for dense mixes.", {"pop", "glue"});
        writePreset ("Mastering/Quiet Jazz.K4748Preset", "", {"jazz"});
        writePreset ("Mastering/Vinyl Cut.K4748Preset", "", {});
        writePreset ("Mastering/Stems/Drum Bus.K4748Preset", "", {});
        writePreset ("Broadcast/EBU R128.K4748Preset", "-23 LUFS programme.", {"broadcast"});
        writePreset ("Broadcast/Podcast.K4748Preset", "", {});
        writePreset ("Streaming/Loud Master.K4748Preset", "", {});
        return p;
    }();
    return *processor;
}

} // namespace

PluginProcessor& browserGalleryProcessor()
{
    return browserProcessor();
}

namespace
{
juce::Image browserAt (PhosphorTheme& theme, int width, int height)
{
    UiPalette::current() = UiPalette::fromTheme (theme);
    auto& processor = browserProcessor();

    const int margin = width / 36;
    juce::Image image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin + 20, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    gallery::caption (g, theme, "bank browser " + juce::String (width) + " x " + juce::String (height), {margin, 2, width, 16});

    NVBankBrowser browser (processor);
    browser.setBounds (margin, margin + 20, width, height);
    browser.setVisible (true);
    browser.rereadBank();
    // The Mastering folder with its second preset selected, as after a click.
    for (int i = 0; i < browser.folders.size(); ++i)
        if (browser.folders[i].getFileName() == "Mastering")
        {
            browser.showFolder (i);
            browser.categoryList.selectRow (i + 2);
        }
    browser.presetList.selectRow (1);
    browser.selectionDetail = "Quiet Jazz  #jazz";

    gallery::paintAt (g, browser);
    browser.setVisible (false);
    return image;
}

juce::Image designSize (PhosphorTheme& theme)
{
    return browserAt (theme, 720, 480);
}

juce::Image doubleSize (PhosphorTheme& theme)
{
    return browserAt (theme, 1440, 960);
}

const gallery::Registration designPage{"browser-720x480", designSize};
const gallery::Registration doublePage{"browser-1440x960", doubleSize};
} // namespace
