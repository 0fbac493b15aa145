// Renders the browser with SAVE, SAVE AS (after a refusal) and a question in the warning panel,
// each over the scrim, at 720 x 480 and 1440 x 960, into one PNG per scene. Headless: the
// browser is painted into an image. Fails when a file is missing or two scenes came out the same.
#include "browser/NVBankBrowser.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"

#include <iostream>
#include <memory>
#include <vector>

namespace
{
void writePreset (const juce::File& root, const juce::String& relative, const juce::String& note, const juce::StringArray& tags)
{
    const auto file = root.getChildFile (relative);
    file.getParentDirectory().createDirectory();
    k4748p::ValueRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.note = note;
    record.tags = tags;
    k4748p::writePresetFile (file, record, nullptr, true);
}

struct Shots
{
    juce::File folder;
    std::vector<std::pair<juce::String, juce::Image>> taken;
    bool failed = false;

    void take (const juce::String& name, NVBankBrowser& browser)
    {
        juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
        {
            juce::Graphics g (image);
            browser.paintEntireComponent (g, true);
        }
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::PNGImageFormat png;
        bool written = false;
        if (auto out = file.createOutputStream())
            written = png.writeImageToStream (image, *out);
        if (! written || file.getSize() == 0)
        {
            std::cerr << "not written: " << file.getFullPathName() << "\n";
            failed = true;
        }
        for (const auto& [otherName, other] : taken)
            if (other.getBounds() == image.getBounds() && sameImage (other, image))
            {
                std::cerr << name << " looks the same as " << otherName << "\n";
                failed = true;
            }
        taken.emplace_back (name, image);
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

int run (const juce::File& folder)
{
    const auto home = juce::File::createTempFile ("panel-shots");
    home.getChildFile ("Documents").createDirectory();
    home.getChildFile (".config").createDirectory();
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, home.getChildFile ("Documents"));
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, home.getChildFile (".config"));

    Shots shots;
    shots.folder = folder;
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        const auto root = k4748p::getBankRoot();
        writePreset (root, "Bright Master.K4748Preset", "Open top, gentle hold.", {"bright"});
        writePreset (root, "Loud and Clean.K4748Preset", "", {});
        writePreset (
            root, "Mastering/Pop Glue.K4748Preset", "Glue for dense mixes. Holds the chorus without pumping.", {"pop", "glue"});
        writePreset (root, "Mastering/Quiet Jazz.K4748Preset", "", {"jazz"});
        writePreset (root, "Broadcast/EBU R128.K4748Preset", "-23 LUFS programme.", {"broadcast"});

        for (const int width : {720, 1440})
        {
            const auto size = juce::String (width) + "x" + juce::String (width * 2 / 3);
            NVBankBrowser browser (*processor);
            browser.setBounds (0, 0, width, width * 2 / 3);
            browser.setVisible (true);
            browser.rereadBank();
            const int mastering = browser.folderIndexOf (root.getChildFile ("Mastering"));
            browser.showFolder (mastering);
            browser.categoryList.selectRow (mastering + 2);
            const auto glue = root.getChildFile ("Mastering/Pop Glue.K4748Preset");
            processor->setCurrentPreset (glue, "Pop Glue");
            browser.selectPresetRow (glue);

            browser.openSavePanel (false);
            shots.take ("panel-save-" + size, browser);

            browser.openSavePanel (true);
            browser.savePanel.nameEditor.setText ("Quiet Jazz");
            browser.savePanel.descriptionEditor.setText ("Brushes and upright bass, nothing squashed.", true);
            browser.savePanel.tagsEditor.setText ("jazz, acoustic", true);
            browser.savePanel.okButton.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            shots.take ("panel-save-as-refused-" + size, browser);

            browser.showWarning (
                "Delete \"Quiet Jazz\"? The file goes to the trash; its star and its place in the A/B slots go with it.", [] {});
            shots.take ("panel-warning-" + size, browser);
            browser.setVisible (false);
        }
    }

    home.deleteRecursively();
    return shots.failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tidewell_panel_screenshots <output folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    return run (folder);
}
