#include "EditorTestSupport.h"

#include "editor/EditorClock.h"
#include "processor/Identifiers.h"
#include "processor/ProcessFlags.h"
#include "store/SettingsFiles.h"
#include "support/DesktopRig.h"
#include "support/MouseEvents.h"

#include <cstdint>

using editortest::EditorFixture;

namespace
{
const juce::String turnOffHint{"Click here to turn these help lines off."};
const juce::String barHint{"Click to browse presets. Arrows step through them."};

std::uint32_t fakeNow = 1000;
std::uint32_t readFakeNow() noexcept
{
    return fakeNow;
}

/** The editor's clock held by the test, and the process flags put back after. */
struct HelpTest : ::testing::Test
{
    void SetUp() override
    {
        fakeNow = 1000;
        editorclock::setSource (&readFakeNow);
        processflags::helpLine = 1;
    }
    void TearDown() override
    {
        f.editor.reset();
        editorclock::setSource (nullptr);
        processflags::helpLine = 0;
    }

    juce::String target() { return f.editor->getTooltipStrip().getPendingText(); }

    EditorFixture f;
};
} // namespace

TEST_F (HelpTest, APinHoldsForItsTimeEvenAcrossTheCounterWrap)
{
    auto& e = f.open();
    struct Case
    {
        std::uint32_t start, lasts;
    };
    // Plain signed or plain unsigned comparisons fail on the middle two. A deadline that would land
    // on 0 (which means "none") moves one millisecond on.
    for (const auto c :
         {Case{1000u, 4000u}, Case{0x7FFFF000u, 4000u}, Case{0xFFFFF000u, 4000u}, Case{0xFFFFFFFFu - 3999u, 4001u}})
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.start));
        fakeNow = c.start;
        e.getTooltipStrip().clearNow();
        e.pinHelp ("held", 4000);
        EXPECT_EQ (target(), "held");

        // Early in the pin (the counter not wrapped yet) and at its last millisecond.
        fakeNow = c.start + 1;
        e.showHelp ("hover");
        e.tickHelpLine();
        EXPECT_EQ (target(), "held");

        fakeNow = c.start + c.lasts - 1;
        e.showHelp ("hover");
        e.tickHelpLine();
        EXPECT_EQ (target(), "held");
        EXPECT_TRUE (e.isHelpPinRunning());

        fakeNow = c.start + c.lasts;
        EXPECT_FALSE (e.isHelpPinRunning());
        e.showHelp ("hover");
        EXPECT_EQ (target(), "hover");
    }
}

TEST_F (HelpTest, TheUpkeepEndsARunOutPinAndClearsALineLeftOnWhileHelpIsOff)
{
    auto& e = f.open();
    auto& strip = e.getTooltipStrip();
    e.pinHelp ("message", 4000);
    fakeNow += 4000;
    e.tickHelpLine();
    EXPECT_FALSE (e.isHelpPinRunning());
    EXPECT_TRUE (strip.getPendingText().isEmpty()) << "the message fades out";

    // Help off: hover shows nothing, a pinned message still shows, and after it the line clears at once.
    processflags::helpLine = 0;
    strip.clearNow();
    e.showHelp ("hover");
    EXPECT_TRUE (strip.getPendingText().isEmpty());
    e.pinHelp ("Back to Pad.", 4000);
    EXPECT_EQ (strip.getPendingText(), "Back to Pad.");
    fakeNow += 100;
    e.tickHelpLine();
    EXPECT_EQ (strip.getShownText(), "Back to Pad.");
    fakeNow += 3900;
    e.tickHelpLine();
    EXPECT_TRUE (strip.getShownText().isEmpty());
    EXPECT_TRUE (strip.getPendingText().isEmpty());
    EXPECT_FALSE (strip.isFadingOut());
}

TEST_F (HelpTest, OverlaysClearTheLineUnlessAPinRuns)
{
    auto& e = f.open();
    auto& strip = e.getTooltipStrip();
    e.showHelp ("a knob");
    ASSERT_EQ (strip.getShownText(), "a knob");
    e.showAbout();
    EXPECT_TRUE (strip.getShownText().isEmpty());
    EXPECT_TRUE (strip.getPendingText().isEmpty());
    e.getVersionWindow().openFlag = 0;
    e.getVersionWindow().setVisible (false);

    e.pinHelp ("A/B - copied A over B; both slots now match.", 4000);
    e.showModKeys();
    EXPECT_EQ (strip.getPendingText(), "A/B - copied A over B; both slots now match.");
}

TEST_F (HelpTest, BankMessagesArePinnedWhateverTheSwitchSays)
{
    auto& e = f.open();
    auto& strip = e.getTooltipStrip();
    processflags::helpLine = 0;
    e.getBankBar()->showMessage ("Nothing to go back to now.");
    EXPECT_EQ (strip.getPendingText(), "Nothing to go back to now.");
    fakeNow += 3999;
    e.showHelp ("hover");
    EXPECT_EQ (strip.getPendingText(), "Nothing to go back to now.");
    fakeNow += 1;
    e.tickHelpLine();
    EXPECT_TRUE (strip.getPendingText().isEmpty());

    e.getBankBrowser()->showMessage ("Saved.");
    EXPECT_EQ (strip.getPendingText(), "Saved.");
}

//==============================================================================
namespace
{
/** The editor in a desktop window of its design size; mouse events go through its peer. */
struct DesktopHelpTest : HelpTest
{
    void SetUp() override
    {
        HelpTest::SetUp();
        if (! DesktopRig::displayAvailable())
            GTEST_SKIP() << "needs a display";
        f.open();
        rig = std::make_unique<DesktopRig> (*f.editor, juce::Rectangle<int> (40, 40, 1442, 643));
        ASSERT_TRUE (f.editor->isShowing());
        strip = f.editor->getTooltipStrip().getBoundsInParent().getCentre();
    }
    void TearDown() override
    {
        rig.reset();
        HelpTest::TearDown();
    }

    /** A press and release of another button than the left one (never a double click with a left click). */
    void clickStrip (juce::ModifierKeys button)
    {
        rig->moveTo (strip);
        rig->press (strip, button);
        rig->release (strip);
    }

    std::unique_ptr<DesktopRig> rig;
    juce::Point<int> strip;
};
} // namespace

TEST_F (DesktopHelpTest, ALeftClickOnTheHelpLineTogglesItAndIsStored)
{
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 0);
    EXPECT_EQ (k4748p::readGlobalInt (ids::tooltipOnKey, -1), 0);

    fakeNow += 251;
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 1);
    EXPECT_EQ (k4748p::readGlobalInt (ids::tooltipOnKey, -1), 1);
    EXPECT_EQ (target(), "K4748 TIDEWELL. Hover over any control to see what it does.");
}

TEST_F (DesktopHelpTest, AClickWithin250MsOfTheLastIsIgnored)
{
    rig->click (strip);
    ASSERT_EQ (processflags::helpLine.load(), 0);
    fakeNow += 250;
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 0);
    fakeNow += 1;
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 1);
}

TEST_F (DesktopHelpTest, TheSecondClickOfADoubleClickDoesNotToggleAgain)
{
    // JUCE counts the second press as a double click (20 ms apart in event time); 300 ms pass on the editor's clock.
    rig->moveTo (strip);
    rig->press (strip);
    rig->release (strip);
    ASSERT_EQ (processflags::helpLine.load(), 0);
    fakeNow += 300;
    rig->press (strip);
    rig->release (strip);
    EXPECT_EQ (processflags::helpLine.load(), 0);

    // The second click counted as accepted: another 250 ms later is still too soon.
    fakeNow += 200;
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 0);
    fakeNow += 600;
    rig->click (strip);
    EXPECT_EQ (processflags::helpLine.load(), 1);
}

TEST_F (DesktopHelpTest, RightAndMiddleClicksAndClicksBesideTheLineDoNothing)
{
    clickStrip (juce::ModifierKeys::rightButtonModifier);
    fakeNow += 1000;
    clickStrip (juce::ModifierKeys::middleButtonModifier);
    fakeNow += 1000;
    rig->click ({strip.x, f.editor->getTooltipStrip().getBoundsInParent().getY() - 3});
    fakeNow += 1000;
    rig->click ({f.editor->getTooltipStrip().getBoundsInParent().getRight() + 20, strip.y});
    EXPECT_EQ (processflags::helpLine.load(), 1);
}

TEST_F (DesktopHelpTest, NothingHappensWhileAnOverlayTheBrowserOrTheMenuIsOpen)
{
    auto& e = *f.editor;
    const std::vector<std::pair<const char*, std::function<void()>>> openers{
        {"about", [&] { e.showAbout(); }},
        {"mod keys", [&] { e.showModKeys(); }},
        {"browser", [&] { e.getBankBrowser()->setOpen (true); }},
        {"menu", [&] { e.showHelpMenu(); }},
    };
    for (const auto& [name, open] : openers)
    {
        SCOPED_TRACE (name);
        open();
        e.getTooltipStrip().clearNow();
        fakeNow += 1000;
        rig->moveTo (strip);
        EXPECT_TRUE (e.getTooltipStrip().getPendingText().isEmpty()) << "no hover hint either";
        rig->click (strip);
        EXPECT_EQ (processflags::helpLine.load(), 1);

        e.getInlineMenu().close();
        e.getBankBrowser()->setOpen (false);
        e.getModKeysCard().close();
        e.getVersionWindow().openFlag = 0;
        e.getVersionWindow().setVisible (false);
    }

    // About closes on a click beside its panel, and that click toggles nothing.
    e.showAbout();
    fakeNow += 1000;
    rig->click (strip);
    EXPECT_EQ (e.getVersionWindow().openFlag, 0);
    EXPECT_FALSE (e.getVersionWindow().isVisible());
    EXPECT_EQ (processflags::helpLine.load(), 1);
    EXPECT_TRUE (e.getHeaderBar().isVisible());
}

TEST_F (DesktopHelpTest, HoverOverTheLineAndTheBankBarExplainsThem)
{
    auto& e = *f.editor;
    // Between the two engines' halves: the editor's own background, no control with help of its own.
    const juce::Point<int> background{775, 300};
    ASSERT_EQ (e.getComponentAt (background), &e);
    rig->moveTo (strip);
    EXPECT_EQ (target(), turnOffHint);
    rig->moveTo (background);
    EXPECT_TRUE (target().isEmpty());

    rig->moveTo (strip);
    ASSERT_EQ (target(), turnOffHint);
    rig->moveTo ({-20, -20}); // out of the window
    EXPECT_TRUE (target().isEmpty());

    auto* bar = e.getBankBar();
    const auto barCentre = bar->getBoundsInParent().getCentre();
    rig->moveTo (barCentre);
    EXPECT_EQ (target(), barHint);
    rig->moveTo (background);
    EXPECT_TRUE (target().isEmpty());

    // A child of the bar is heard too.
    juce::Component child;
    child.setBounds (bar->getLocalBounds().reduced (2));
    bar->addAndMakeVisible (child);
    rig->moveTo (barCentre);
    EXPECT_EQ (target(), barHint);
    rig->moveTo (background);
    EXPECT_TRUE (target().isEmpty());
    bar->removeChildComponent (&child);

    // With the help line off nothing shows.
    processflags::helpLine = 0;
    rig->moveTo (barCentre);
    EXPECT_TRUE (target().isEmpty());
    rig->moveTo (strip);
    EXPECT_TRUE (target().isEmpty());
}

TEST (EditorStartupMessage, TheProcessorsStartupMessageHoldsTheLineForEightSeconds)
{
    // A folder where the Default belongs: the processor cannot write it and keeps a message.
    editortest::SandboxHome home;
    home.root.getChildFile ("Documents/Norvik/K4748 Tidewell/Presets/Default.K4748Preset/keep").createDirectory();
    fakeNow = 5000;
    editorclock::setSource (&readFakeNow);
    {
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processflags::helpLine = 1; // after the processor's first start read the setting
        PluginEditor editor (*processor);
        const auto message = editor.getTooltipStrip().getPendingText();
        EXPECT_EQ (message, "The Default is a folder. Remove it.");

        fakeNow += 7999;
        editor.showHelp ("hover");
        editor.tickHelpLine();
        EXPECT_EQ (editor.getTooltipStrip().getPendingText(), message);
        fakeNow += 1;
        editor.showHelp ("hover");
        EXPECT_EQ (editor.getTooltipStrip().getPendingText(), "hover");
    }
    editorclock::setSource (nullptr);
    processflags::helpLine = 0;
}
