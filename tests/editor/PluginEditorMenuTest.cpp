/*
 * Drives the help menu in two ways, by synthetic mouse events on its rows and by calling
 * handleHelpMenu with a row's id, and then checks the effects. Those show up as process flags,
 * stored settings, preset files, text on the help strip or a recorded launch. Files live in a
 * sandbox home, and a launcher override records command lines in place of starting programs. The
 * flags and overrides belong to the whole process, so they have to be reset between tests.
 */
#include "EditorTestSupport.h"

#include "editor/QuickGuideLink.h"
#include "platform/Opener.h"
#include "processor/Identifiers.h"
#include "processor/ProcessFlags.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "store/SettingsFiles.h"
#include "support/MouseEvents.h"

#include <sys/stat.h>
#include <vector>

using editortest::EditorFixture;

namespace
{
// The texts are repeated here in full, so a change of wording in the editor has to be made here
// too.
const juce::String guideMissing{"MANUALS - that guide is not installed yet."};
const juce::String sizeFailed{"SIZE - could not write the Default preset. The default size was NOT changed."};

// One expected menu row. The three switches come last with defaults, so a plain row needs three
// values; a separator is written {0, "", "", false, false, true}.
struct Row
{
    // Ids below zero turn pages inside the menu: -101 leads to the second page and -100 back to
    // the first. The positive ids are those the tests pass to handleHelpMenu.
    int id;
    const char* text; // UTF-8
    const char* help;
    bool ticked = false, header = false, separator = false;
};

// Compares a page row by row, looking at just the fields that matter for each kind of row.
void expectPage (const InlineMenu::Page& page, const std::vector<Row>& expected)
{
    // A different length ends the comparison here, because the loop indexes both lists. The
    // assertion leaves this helper but not the test that called it.
    ASSERT_EQ (page.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("row " + juce::String ((int) i));
        const auto& item = page[i];
        const auto& want = expected[i];
        EXPECT_EQ (item.separator, want.separator);
        EXPECT_EQ (item.header, want.header);
        // A separator has no text or id worth comparing.
        if (want.separator)
            continue;
        // The expected text is decoded as UTF-8 because the Back row begins with a character
        // outside ASCII.
        EXPECT_EQ (item.text, juce::String (juce::CharPointer_UTF8 (want.text)));
        // A header is matched by its text alone; its id and help stay unchecked.
        if (want.header)
            continue;
        EXPECT_EQ (item.id, want.id);
        EXPECT_TRUE (item.enabled);
        EXPECT_EQ (item.ticked, want.ticked);
        EXPECT_EQ (item.help, juce::String (want.help));
    }
}

/** The middle of row index on the menu's current page, in the menu's coordinates. */
juce::Point<float> rowCentre (const InlineMenu::Page& page, size_t index)
{
    // Row heights are asked for item by item, so the heights above the wanted row are summed and
    // half of its own is added.
    int y = InlineMenu::topPadding;
    for (size_t i = 0; i < index; ++i)
        y += InlineMenu::heightOf (page[i]);
    return {30.0f, (float) y + InlineMenu::heightOf (page[index]) / 2.0f};
}

// Hovers over a row and then releases the mouse on it. The page is used for measuring, so it must
// be the one the menu is showing.
void clickRow (InlineMenu& menu, const InlineMenu::Page& page, size_t index)
{
    const auto at = rowCentre (page, index);
    menu.mouseMove (testsupport::mouseEventFor (menu, at));
    menu.mouseUp (testsupport::mouseEventFor (menu, at));
}

/** Flags as the process has them at start, put back after each test. */
struct MenuTest : ::testing::Test
{
    void SetUp() override
    {
        // The lambda captures the fixture itself, so the override must be gone before the fixture
        // is destroyed.
        platform::setLauncherOverride (
            [this] (const juce::StringArray& argv)
            {
                launches.push_back (argv);
                return juce::String();
            });
        processflags::helpLine = 0;
        processflags::wheel = 1;
    }
    void TearDown() override
    {
        // The editor goes first, while the recording launcher is still in place. The override and
        // the flags are put back after it.
        f.editor.reset();
        platform::setLauncherOverride ({});
        processflags::helpLine = 0;
        processflags::wheel = 1;
    }

    // Reads the pending text, the text the strip has been given, which is kept apart from the text
    // it shows.
    juce::String pinned() { return f.editor->getTooltipStrip().getPendingText(); }

    EditorFixture f;
    std::vector<juce::StringArray> launches;
};

/** What the opener is handed for a path: the handler and the path as one argument. */
juce::StringArray opened (const juce::String& path)
{
    // The guide and preset paths can contain spaces, so a path split at them would give more than
    // two entries and fail the comparison.
    juce::StringArray argv;
    argv.add ("xdg-open");
    argv.add (path);
    return argv;
}

// Takes the sandbox home as its start, so the guides a test creates stay out of the user's real
// Documents folder.
juce::File guidesFolder (const juce::File& home)
{
    return home.getChildFile ("Documents/Norvik/K4748 Tidewell/User Guides");
}
} // namespace

TEST_F (MenuTest, HelpMenuOpensWithEveryRowAndBothPagesTheSwitchesFollowingTheFlags)
{
    // Each language has two neighbouring ids, Dark and then Print. The paths array uses another
    // order, which the guide path test maps.
    const std::vector<Row> guides{
        {-100, "\xe2\x80\xb9  Back", "Shows the first page again."},
        {0, "Manuals", "", false, true},
        {4, "Quick Guides", "Opens a one-page summary in your web browser."},
        {0, "", "", false, false, true},
        {8, "EN - Dark", "Opens the English user guide, for the screen."},
        {9, "EN - Print", "Opens the English user guide, for paper."},
        {10, "DE - Dark", "Opens the German user guide, for the screen."},
        {11, "DE - Print", "Opens the German user guide, for paper."},
        {12, "JA - Dark", "Opens the Japanese user guide, for the screen."},
        {13, "JA - Print", "Opens the Japanese user guide, for paper."},
    };

    struct Case
    {
        int help, wheel;
    };
    auto& e = f.open();
    // The two flags have opposite values in both cases, so a row that followed the wrong flag
    // would show the wrong label and tick.
    for (const auto c : {Case{0, 1}, Case{1, 0}})
    {
        SCOPED_TRACE ("help " + juce::String (c.help) + " wheel " + juce::String (c.wheel));
        // The labels and ticks are built each time the menu opens.
        processflags::helpLine = c.help;
        processflags::wheel = c.wheel;
        e.showHelpMenu();
        auto& menu = e.getInlineMenu();
        ASSERT_TRUE (menu.isVisible());
        EXPECT_EQ (menu.getNumPages(), 2);
        EXPECT_EQ (menu.getCurrentPage(), 0);

        // The pages are fetched again for comparison, and their number is asserted because both
        // are indexed below.
        const auto pages = e.helpMenuPages();
        ASSERT_EQ (pages.size(), 2u);
        expectPage (
            pages[0],
            {
                {1, "About", "Shows the version of K4748 Tidewell."},
                {-101, "Manuals", "Lists the one-page summary and the user guides."},
                {19, "Mod Keys", "Shows the key and click moves for the controls."},
                {0, "", "", false, false, true},
                {18, c.help ? "Tooltip is ON" : "Tooltip is OFF", "Shows a help line for the part under the mouse.", c.help == 1},
                {20,
                 c.wheel ? "Mouse Wheel is ON" : "Mouse Wheel is OFF",
                 "Lets the mouse wheel turn the knobs and faders.",
                 c.wheel == 1},
                {14, "Open Preset Folder", "Shows your saved files in the file browser."},
                {15, "Set Default Size", "New instances open at this size."},
            });
        expectPage (pages[1], guides);

        // A row under the pointer explains itself on the help line while help lines are on.
        e.getTooltipStrip().clearNow();
        // Index 6 is the preset folder row; the separator at index 3 counts as a row. The strip
        // was cleared first, so any text found comes from this hover.
        menu.mouseMove (testsupport::mouseEventFor (menu, rowCentre (pages[0], 6)));
        EXPECT_EQ (e.getTooltipStrip().getPendingText(),
                   c.help ? juce::String ("Shows your saved files in the file browser.") : juce::String());

        // The open menu turns the pages with its own link rows.
        clickRow (menu, pages[0], 1);
        EXPECT_EQ (menu.getCurrentPage(), 1);
        clickRow (menu, pages[1], 0);
        EXPECT_EQ (menu.getCurrentPage(), 0);
        // Closing lets the next case open the menu afresh with its own flags.
        menu.close();
    }
}

TEST_F (MenuTest, HelpMenuHangsFromTheMenuButtonInDesignUnits)
{
    auto& e = f.open();
    // 446 is 643 * 1000 / 1442 rounded, so the window keeps its ratio at a scale of about 0.693.
    e.setSize (1000, 446);
    const float s = 1000.0f / 1442.0f;
    e.showHelpMenu();
    auto& menu = e.getInlineMenu();
    const auto button = e.getQuorTopStrip().menuButton.getBounds();
    // The button lies in window pixels but the menu opens in design units, so the position is
    // divided by the scale and rounded down. A pixel x of 600 would become 865.
    EXPECT_EQ (menu.getLastOpeningPoint().x, (int) std::floor (button.getX() / s));
    EXPECT_EQ (menu.getLastOpeningPoint().y, (int) std::floor (button.getBottom() / s));
    EXPECT_TRUE (editortest::isScale (menu.getTransform(), s));
    // The backdrop needs the same scale as the menu, or the two would cover different parts of the
    // window.
    EXPECT_TRUE (editortest::isScale (menu.getBackdrop().getTransform(), s));
    EXPECT_EQ (menu.getParentComponent(), &e);
}

TEST_F (MenuTest, AMenuOpenedBelowTheHelpLineStopsAtItsTop)
{
    auto& e = f.open();
    e.setSize (1000, 446);
    const float s = 1000.0f / 1442.0f;
    // getBoundsInParent includes the strip's transform. Its design top of 615 becomes pixel 426 at
    // this width, and 426 / s is about 614.3, so the limit is 614 and not 615.
    const int helpTop = (int) std::floor (e.getTooltipStrip().getBoundsInParent().getY() / s);
    // These two bounds guard the computed limit, since the checks below would mean little with a
    // wrong one.
    ASSERT_GT (helpTop, 580);
    ASSERT_LT (helpTop, 643);

    int chosen = 0;
    std::vector<InlineMenu::Item> items{{7, "Only", true, false, "only help"}};
    ASSERT_NE (e.getBankBar(), nullptr);
    // The position is relative to the component passed in, so (0, 0) on the bank bar must come out
    // as the bar's own corner.
    e.showMenu (*e.getBankBar(), {0, 0}, items, [&] (int id) { chosen = id; });
    auto& menu = e.getInlineMenu();
    // The bank bar's top-left corner, in design units.
    const auto bar = e.getBankBar()->getBounds().getTopLeft().toFloat() / s;
    EXPECT_EQ (menu.getLastOpeningPoint(), juce::Point<int> ((int) std::floor (bar.x), (int) std::floor (bar.y)));
    menu.close();

    // Pixel row 440 is about 634 in design units, which lies below the limit of 614, so the
    // opening point has to be pulled up.
    e.showMenu (e, {300, 440}, items, [&] (int id) { chosen = id; });
    EXPECT_EQ (menu.getLastOpeningPoint().y, helpTop);
    // The backdrop ends at the same row, which leaves the help line uncovered while the menu is
    // open.
    EXPECT_EQ (menu.getBackdrop().getBounds(), juce::Rectangle<int> (0, 0, 1442, helpTop));
    EXPECT_LE (menu.getBottom(), helpTop);

    // The items are copied into a Page because the click helper measures rows from that type.
    InlineMenu::Page page (items.begin(), items.end());
    clickRow (menu, page, 0);
    EXPECT_EQ (chosen, 7);
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (MenuTest, SwitchRowsFlipTheProcessFlagsAndStoreThemInTheGlobalSettings)
{
    auto& e = f.open();
    struct Case
    {
        int id;
        // A reference to the live flag, so each check reads the value after the click and not a
        // copy from before it.
        std::atomic<int>& flag;
        const juce::String& key;
    };
    for (const auto& c : {Case{18, processflags::helpLine, ids::tooltipOnKey}, Case{20, processflags::wheel, ids::wheelOnKey}})
    {
        SCOPED_TRACE (c.key);
        const int start = c.flag.load();
        // Each switch is flipped and flipped back: the help line goes 0, 1, 0 and the wheel 1, 0,
        // 1. The second click also shows that the stored value is overwritten.
        for (int expected : {1 - start, start})
        {
            e.showHelpMenu();
            const auto pages = e.helpMenuPages();
            // The row is looked up by id, so rows added above it do not break the test.
            const auto row = (size_t) std::distance (
                pages[0].begin(), std::find_if (pages[0].begin(), pages[0].end(), [&] (const auto& i) { return i.id == c.id; }));
            clickRow (e.getInlineMenu(), pages[0], row);
            EXPECT_EQ (c.flag.load(), expected);
            // The fallback of -1 is neither switch value, so a setting that was never written
            // cannot pass.
            EXPECT_EQ (k4748p::readGlobalInt (c.key, -1), expected) << "what the next start reads";
        }
    }
    // Confirms that the settings file lies in the sandbox and not among the user's own settings.
    EXPECT_TRUE (k4748p::globalSettingsFile().isAChildOf (f.home.root));
}

TEST_F (MenuTest, SwitchingTheHelpLineOnGreetsOffClearsAtOnceAndTheWheelChangesNothingElse)
{
    auto& e = f.open();
    auto& strip = e.getTooltipStrip();
    e.handleHelpMenu (18);
    EXPECT_EQ (processflags::helpLine.load(), 1);
    EXPECT_EQ (strip.getPendingText(), "K4748 TIDEWELL. Hover over any control to see what it does.");
    // Hover text must not replace the greeting while it is pinned.
    e.showHelp ("a knob");
    EXPECT_EQ (strip.getPendingText(), "K4748 TIDEWELL. Hover over any control to see what it does.") << "the greeting is pinned";

    // The wheel switch leaves the help strip alone, so the same greeting is still there.
    e.handleHelpMenu (20);
    EXPECT_EQ (processflags::wheel.load(), 0);
    EXPECT_EQ (strip.getPendingText(), "K4748 TIDEWELL. Hover over any control to see what it does.");

    e.handleHelpMenu (18);
    EXPECT_EQ (processflags::helpLine.load(), 0);
    // Switching off empties both the shown and the pending text and starts no fade.
    EXPECT_TRUE (strip.getShownText().isEmpty());
    EXPECT_TRUE (strip.getPendingText().isEmpty());
    EXPECT_FALSE (strip.isFadingOut());
    e.showHelp ("a knob");
    EXPECT_TRUE (strip.getPendingText().isEmpty()) << "the pin ended with the switch";
}

TEST_F (MenuTest, GuidePathsLieInTheDocumentsFolderInTheirMenuOrder)
{
    auto& e = f.open();
    const auto folder = guidesFolder (f.home.root);
    // The paths are ordered by edition first, the three _D names and then the three without it,
    // with the same language order in each group.
    const juce::String names[] = {"EN_D", "DE_D", "JA_D", "EN", "DE", "JA"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (e.getUserGuidePaths()[i],
                   folder.getChildFile ("K4748 Tidewell User Guide-" + names[i] + ".pdf").getFullPathName());

    folder.createDirectory();
    // The menu goes by language instead, so ids 8 to 13 stand for path indices 0, 3, 1, 4, 2 and
    // 5.
    const std::pair<int, const char*> menu[] = {{8, "EN_D"}, {9, "EN"}, {10, "DE_D"}, {11, "DE"}, {12, "JA_D"}, {13, "JA"}};
    for (const auto& [id, edition] : menu)
    {
        SCOPED_TRACE (id);
        const auto guide = folder.getChildFile (juce::String ("K4748 Tidewell User Guide-") + edition + ".pdf");
        // Just the wanted guide exists during its round and is deleted afterwards. An id mapped to
        // another path would find no file and launch nothing.
        ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4"));
        launches.clear();
        e.handleHelpMenu (id);
        ASSERT_EQ (launches.size(), 1u);
        EXPECT_EQ (launches[0], opened (guide.getFullPathName()));
        EXPECT_NE (e.getTooltipStrip().getPendingText(), guideMissing);
        guide.deleteFile();
    }
}

TEST_F (MenuTest, AGuideThatIsNotARegularFileShowsTheManualsMessageAndOpensNothing)
{
    auto& e = f.open();
    const juce::File guide (e.getUserGuidePaths()[0]);
    // Creates the folder but not the guide, so the first shape fails for the missing file alone.
    guide.getParentDirectory().createDirectory();

    // The three shapes need more than a test for existence: a folder exists, and a FIFO exists
    // without being a folder. Reading a FIFO could also block until something writes to it.
    const std::vector<std::pair<const char*, std::function<void()>>> shapes{
        {"missing", [] {}},
        {"folder", [&] { guide.createDirectory(); }},
        {"fifo", [&] { ASSERT_EQ (::mkfifo (guide.getFullPathName().toRawUTF8(), 0600), 0); }},
    };
    for (const auto& [name, make] : shapes)
    {
        SCOPED_TRACE (name);
        make();
        // Removes the message of the previous shape, so the text found below belongs to this one.
        e.getTooltipStrip().clearNow();
        e.handleHelpMenu (8);
        EXPECT_TRUE (launches.empty());
        EXPECT_EQ (pinned(), guideMissing);
        e.showHelp ("hover");
        EXPECT_EQ (pinned(), guideMissing) << "held for 4000 ms";
        // Clears the path whatever its shape was. mkfifo fails on a path that already exists, so
        // leftovers would spoil the next round.
        guide.deleteRecursively();
        guide.deleteFile();
    }

    // A guide that is a program is never handed on, and says why.
    ASSERT_TRUE (guide.replaceWithText ("#!/bin/sh\n"));
    // The execute permission is what this part adds: the file is a regular one, and the message
    // has to name another reason than a missing guide.
    ASSERT_TRUE (guide.setExecutePermission (true));
    e.getTooltipStrip().clearNow();
    e.handleHelpMenu (8);
    EXPECT_TRUE (launches.empty());
    EXPECT_TRUE (pinned().contains ("program")) << pinned();
}

TEST_F (MenuTest, QuickGuidesOpensTheBuiltInHttpsAddress)
{
    auto& e = f.open();
    e.handleHelpMenu (4);
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0][0], "xdg-open");
    EXPECT_TRUE (launches[0][1].startsWith ("https://"));
    // The expected string is built from a pointer and a length, so it does not depend on a
    // terminating zero.
    EXPECT_EQ (launches[0][1], juce::String (quickguide::webAddress.data(), quickguide::webAddress.size()));
    // Nothing may follow the address, so the command has exactly two entries.
    EXPECT_EQ (launches[0].size(), 2);
}

TEST_F (MenuTest, OpenPresetFolderHandsTheBankRootToTheOpener)
{
    auto& e = f.open();
    const auto root = k4748p::getBankRoot();
    // Asserted because the folder is deleted with its contents further down, which must not reach
    // outside the sandbox.
    ASSERT_TRUE (root.isAChildOf (f.home.root));
    ASSERT_TRUE (root.isDirectory());
    e.handleHelpMenu (14);
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], opened (root.getFullPathName()));

    // Gone from the disk: nothing happens, nothing is said.
    launches.clear();
    e.getTooltipStrip().clearNow();
    ASSERT_TRUE (root.deleteRecursively());
    e.handleHelpMenu (14);
    EXPECT_TRUE (launches.empty());
    EXPECT_TRUE (pinned().isEmpty());
}

TEST (EditorMenuNoBank, OpenPresetFolderWithoutABankRootDoesNothing)
{
    // Needs a process whose bank root is not fixed yet: no Documents folder from the start.
    editortest::SandboxHome home;
    // An empty File stands for a missing Documents folder. It is set before the processor is made,
    // so the bank root cannot be settled from a real folder first.
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
    // The bank root lasts for the whole process, so a test that ran earlier may have fixed it. The
    // override is cleared before the skip because the skip leaves the function at once.
    if (k4748p::hasBankRoot())
    {
        platform::clearSpecialFolderOverrides();
        GTEST_SKIP() << "the bank root was fixed earlier in this run";
    }
    std::vector<juce::StringArray> launches;
    platform::setLauncherOverride (
        [&] (const juce::StringArray& argv)
        {
            launches.push_back (argv);
            return juce::String();
        });
    {
        // The inner scope destroys the editor and then the processor before the overrides are
        // lifted below.
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        PluginEditor editor (*processor);
        editor.getTooltipStrip().clearNow();
        editor.handleHelpMenu (14);
        EXPECT_TRUE (launches.empty());
        EXPECT_TRUE (editor.getTooltipStrip().getPendingText().isEmpty());

        // Without a Documents folder the guides have no paths either.
        for (const auto& path : editor.getUserGuidePaths())
            EXPECT_TRUE (path.isEmpty());
        // An empty path is treated like a missing guide: the same message appears and nothing is
        // launched.
        editor.handleHelpMenu (9);
        EXPECT_TRUE (launches.empty());
        EXPECT_EQ (editor.getTooltipStrip().getPendingText(), guideMissing);
    }
    platform::setLauncherOverride ({});
    platform::clearSpecialFolderOverrides();
}

namespace
{
// Counts the notices that report a change outside the parameters; other kinds of change add
// nothing. The parameter callback is empty because the interface requires it.
struct ChangeRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    int nonParameterChanges = 0;
};
} // namespace

TEST_F (MenuTest, SetDefaultSizeStoresTheWidthInTheDefaultAndTellsTheHost)
{
    auto& e = f.open();
    e.setSize (1000, 446);
    const auto defaultFile = k4748p::getDefaultPresetFile();
    ASSERT_TRUE (defaultFile.existsAsFile());
    // The stored width must differ beforehand, or the check after the click would prove nothing.
    ASSERT_NE (k4748p::readDefaultWindowWidth(), 1000);

    // The loaded Default's stored file time must follow the rewrite.
    f.processor->setCurrentPresetWithTime (defaultFile, "Default", 1);
    ChangeRecorder recorder;
    f.processor->addListener (&recorder);
    e.getTooltipStrip().clearNow();
    e.handleHelpMenu (15);
    e.timerCallback (3); // the host hears of it on the next state tick
    // A second tick must not repeat the notice, which is why the count below is exactly one.
    e.timerCallback (3);
    // The recorder is a local object that the processor refers to by pointer, so it is removed
    // before it goes out of scope.
    f.processor->removeListener (&recorder);

    EXPECT_EQ (k4748p::readDefaultWindowWidth(), 1000);
    EXPECT_EQ ((int) f.processor->getParameterState().state.getProperty (ids::editorWidthKey), 1000);
    EXPECT_TRUE (pinned().isEmpty()) << "success says nothing";
    EXPECT_EQ (recorder.nonParameterChanges, 1);
    EXPECT_EQ (f.processor->getCurrentPresetTime(), platform::getFileAttributes (defaultFile).modifiedMs);
    EXPECT_EQ (f.processor->getCurrentPresetName(), "Default");

    // A new session's editor opens at the Default's width.
    f.editor.reset();
    // A stored width of 0 counts as none, so the new editor has to take its width from the Default
    // preset.
    f.processor->getParameterState().state.setProperty (ids::editorWidthKey, 0, nullptr);
    EXPECT_EQ (f.open().getWidth(), 1000);
}

TEST_F (MenuTest, ADefaultThatCannotBeWrittenKeepsItsBytesAndShowsTheSizeMessage)
{
    auto& e = f.open();
    e.setSize (1000, 446);
    const auto defaultFile = k4748p::getDefaultPresetFile();

    // The first shape is a readable file of another kind, which must not be overwritten. The
    // second is a folder with a file in it, so it cannot simply be removed as an empty one could.
    const std::vector<std::pair<const char*, std::function<void()>>> shapes{
        {"not a preset", [&] { ASSERT_TRUE (defaultFile.replaceWithText ("<NOTOURS width=\"900\"/>")); }},
        {"folder",
         [&]
         {
             defaultFile.deleteFile();
             ASSERT_TRUE (defaultFile.getChildFile ("inside.txt").create().wasOk());
         }},
    };
    for (const auto& [name, make] : shapes)
    {
        SCOPED_TRACE (name);
        make();
        // Stays empty for the folder shape, and its size later selects which of the two checks
        // applies.
        juce::MemoryBlock before;
        if (defaultFile.existsAsFile())
            defaultFile.loadFileAsData (before);
        e.getTooltipStrip().clearNow();
        // The session's width is set to 0 first, so the 1000 found below must have been put there
        // by the menu choice.
        f.processor->getParameterState().state.setProperty (ids::editorWidthKey, 0, nullptr);

        e.handleHelpMenu (15);
        EXPECT_EQ (pinned(), sizeFailed);
        // Neither shape holds a usable width, and reading one gives 0 rather than an error.
        EXPECT_EQ (k4748p::readDefaultWindowWidth(), 0);
        EXPECT_EQ ((int) f.processor->getParameterState().state.getProperty (ids::editorWidthKey), 1000)
            << "the session keeps it";
        if (before.getSize() > 0)
        {
            juce::MemoryBlock after;
            defaultFile.loadFileAsData (after);
            // The failed attempt must leave the file byte for byte as it was.
            EXPECT_EQ (after, before);
        }
        else
        {
            EXPECT_TRUE (defaultFile.isDirectory());
        }
    }
}

TEST_F (MenuTest, SetDefaultSizeRereadsAnOpenBrowserUnlessOneOfItsPanelsIsOpen)
{
    auto& e = f.open();
    auto* browser = e.getBankBrowser();
    browser->setOpen (true);
    // Taken before the new preset is written, so a reread shows up as exactly one more row.
    const int before = browser->getNumRows();

    // A preset that arrives on disk behind the browser's back.
    k4748p::ValueRecord record;
    record.name = "Pad";
    ASSERT_TRUE (k4748p::writePresetFile (k4748p::getBankRoot().getChildFile ("Pad.K4748Preset"), record, nullptr, false));

    // The casts give both panels a common pointer type, which the braced list needs. Each panel is
    // opened alone, so either one has to be enough to hold the list back.
    for (juce::Component* panel :
         {static_cast<juce::Component*> (&browser->getSavePanel()), static_cast<juce::Component*> (&browser->getWarningPanel())})
    {
        panel->setVisible (true);
        e.handleHelpMenu (15);
        EXPECT_EQ (browser->getNumRows(), before) << "an open panel keeps its list";
        panel->setVisible (false);
    }
    // With both panels closed the same choice rereads the folder and the new preset appears.
    e.handleHelpMenu (15);
    EXPECT_EQ (browser->getNumRows(), before + 1);
    EXPECT_EQ (k4748p::readDefaultWindowWidth(), e.getWidth());
}
