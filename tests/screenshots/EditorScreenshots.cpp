// Screenshots of the whole editor in a desktop window, one PNG per scene.
#include "MenuScreenshots.h"
#include "editor/PluginEditor.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
// Lets queued repaints, asynchronous updates and timers run for the given time. It has to be
// called on the message thread.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Takes the value in the parameter's own units and notifies listeners, so the editor can follow
// the change as it would a host's.
void setPlain (PluginProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Collects scenes as they are taken and leaves the comparison to one pass at the end; failed stays
// set once any step goes wrong.
struct Shots
{
    juce::File folder;
    std::vector<std::pair<juce::String, juce::Image>> taken;
    bool failed = false;

    void take (const juce::String& name, PluginEditor& editor)
    {
        // Changes made just before the call reach the components through the message loop, so it
        // runs briefly before the snapshot. At scale 1.0 the picture has the editor's own pixel
        // size.
        pump (150);
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        {
            // The block closes the stream before the file's size is checked below; data still in
            // its buffer would otherwise not be counted.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
                failed = true;
        }
        if (! file.existsAsFile() || file.getSize() == 0)
        {
            std::cerr << "missing " << file.getFullPathName() << "\n";
            failed = true;
        }
        taken.emplace_back (name, image);
    }

    static bool same (const juce::Image& a, const juce::Image& b)
    {
        // Pictures of different size count as different, which also keeps the pixel loops within
        // both images.
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    void checkAllDiffer()
    {
        // Starting j after i visits each pair once and never compares a picture with itself: four
        // pictures give six comparisons.
        for (size_t i = 0; i < taken.size(); ++i)
            for (size_t j = i + 1; j < taken.size(); ++j)
                if (same (taken[i].second, taken[j].second))
                {
                    std::cerr << taken[i].first << " and " << taken[j].first << " are the same picture\n";
                    failed = true;
                }
    }
};

int run (const juce::File& folder)
{
    // The editor is shown in a real window, so without a display nothing can be taken and the run
    // ends before touching any folder.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "needs a display (Xvfb)\n";
        return 1;
    }

    // Sandboxed folders: the bank, the preferences and the settings live in a fresh home.
    const auto home = folder.getChildFile ("home");
    // Removes what an interrupted earlier run may have left, so the scenes start from the same
    // empty home.
    home.deleteRecursively();
    home.getChildFile ("Documents").createDirectory();
    // The environment must be changed before the processor is constructed, because lookups made
    // earlier would still resolve to the user's real folders.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

    // The base class constructor reads this setting, so it has to come before the processor is
    // created.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    Shots shots;
    shots.folder = folder;
    {
        // The editor refers to the processor, so this scope destroys it before the processor's
        // resources are released.
        PluginEditor editor (processor);
        editor.setTopLeftPosition (20, 20);
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
        pump (300);

        shots.take ("editor-amber", editor);
        editor.getBoreaTheme().setType (PhosphorThemeType::green);
        editor.refreshTheme();
        shots.take ("editor-green", editor);
        // Each scene undoes its change before the next begins, so a picture differs from the first
        // one by a single thing. Changing the theme type is followed by a refresh both times.
        editor.getBoreaTheme().setType (PhosphorThemeType::amber);
        editor.refreshTheme();

        setPlain (processor, ids::k48In, 0.0f);
        shots.take ("editor-k48-out", editor);
        setPlain (processor, ids::k48In, 1.0f);
        setPlain (processor, ids::bypass, 1.0f);
        shots.take ("editor-bypass", editor);
        setPlain (processor, ids::bypass, 0.0f);
        // Gives the editor time to show bypass off again before an overlay is opened over it.
        pump (150);

        editor.showAbout();
        shots.take ("editor-about", editor);
        // The window is put away here because it would otherwise cover the scenes that follow.
        editor.getVersionWindow().openFlag = 0;
        editor.getVersionWindow().setVisible (false);

        editor.showModKeys();
        shots.take ("editor-modkeys", editor);
        editor.getModKeysCard().close();

        editor.showHelpMenu();
        shots.take ("editor-help-menu", editor);
        editor.getInlineMenu().setPage (1);
        shots.take ("editor-help-menu-manuals", editor);
        editor.getInlineMenu().close();

        // The menu scenes are taken through the same object, so they enter the same list and are
        // compared with all the others.
        takeMenuScreenshots (editor, [&] (const juce::String& name) { shots.take (name, editor); });

        for (int width : {721, 2000})
        {
            // Keeps the 1442 by 643 proportions: width 721 asks for height 322 (321.5 rounded) and
            // width 2000 for 892.
            editor.setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
            shots.take ("editor-width-" + juce::String (width), editor);
        }
        editor.removeFromDesktop();
    }
    processor.releaseResources();

    // Runs once the list is complete; a matching pair sets failed and so turns the exit code into
    // 1.
    shots.checkAllDiffer();
    home.deleteRecursively();
    return shots.failed ? 1 : 0;
}
} // namespace

// Exit codes: 2 for a missing argument, 1 for no display or a failed scene, 0 when all pictures
// were written and differ.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tidewell_screenshots <output folder>\n";
        return 2;
    }
    // Sets up JUCE's message manager and must outlive every component, so it is created before run
    // and destroyed after it returns.
    juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the working directory, while an absolute path is
    // taken as it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    return run (folder);
}
