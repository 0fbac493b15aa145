// Renders the browser's file operations headless at 720 x 480 and 1440 x 960: RENAME, RENAME
// FOLDER, NEW FOLDER and EDIT DESCRIPTION AND TAGS in their panel, the question before a folder
// goes to the Trash, and a drag held over a folder row. Fails when a file is missing or two
// scenes came out the same.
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
    const auto home = juce::File::createTempFile ("fileops-shots");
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
        writePreset (
            root, "Mastering/Pop Glue.K4748Preset", "Glue for dense mixes. Holds the chorus without pumping.", {"pop", "glue"});
        writePreset (root, "Mastering/Quiet Jazz.K4748Preset", "", {"jazz"});
        writePreset (root, "Mastering/Vocal/Air.K4748Preset", "", {});
        writePreset (root, "Broadcast/EBU R128.K4748Preset", "-23 LUFS programme.", {"broadcast"});
        root.getChildFile ("Mastering/notes.txt").replaceWithText ("session notes");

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
            browser.selectPresetRow (glue);

            browser.onRenameClicked();
            browser.savePanel.nameEditor.setText ("Pop Glue Wide");
            shots.take ("fileops-rename-" + size, browser);

            browser.openRenameFolder (root.getChildFile ("Mastering"));
            shots.take ("fileops-rename-folder-" + size, browser);

            browser.closeSavePanel();
            browser.openNewFolder();
            browser.savePanel.nameEditor.setText ("Stems");
            shots.take ("fileops-new-folder-" + size, browser);

            browser.closeSavePanel();
            browser.selectPresetRow (glue);
            browser.openEditDescription();
            browser.savePanel.tagsEditor.setText ("pop, glue, chorus", true);
            browser.savePanel.updateTagsCounter(); // the editor's change message is asynchronous
            shots.take ("fileops-edit-description-" + size, browser);

            browser.closeSavePanel();
            browser.confirmDeleteFolder (root.getChildFile ("Mastering"));
            shots.take ("fileops-folder-question-" + size, browser);
            browser.warningPanel.setVisible (false);

            // A drag over a folder row lights it, as the category list's drag hook does.
            const int broadcast = browser.folderIndexOf (root.getChildFile ("Broadcast"));
            if (auto hook = browser.categoryList.onDragOverRow)
                hook (broadcast + 2);
            shots.take ("fileops-drag-over-folder-" + size, browser);
            if (auto hook = browser.categoryList.onDragOverRow)
                hook (-1);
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
        std::cerr << "usage: tidewell_fileops_screenshots <output folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    return run (folder);
}
