/*
 * Checks the preset bar's layout, clicks, gone mark, painting and repaints, first by itself and
 * then inside the editor. BarRig joins a processor to a bar whose hooks record steps and name
 * clicks; the tests built on it set the bar's fields or call its mouse, timer and paint methods
 * directly, so they need no window. Painting goes into an image, where colours are compared with a
 * small tolerance. Tests that depend on real clicks or repaints open a desktop window and are
 * skipped without a display.
 */
#include "BrowserTestSupport.h"

#include "browser/NVBankBar.h"
#include "editor/EditorTestSupport.h"
#include "editor/UiPalette.h"
#include "support/DesktopRig.h"
#include "support/MouseEvents.h"

using namespace browsertest;

namespace
{
struct BarRig
{
    // Members are initialised in the order they are declared, so processHome runs before the
    // processor is made. The bar comes after the processor it refers to and is therefore destroyed
    // before it.
    const juce::File& home = browsertest::processHome();
    std::unique_ptr<PluginProcessor> processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    NVBankBar bar{*processor, nullptr};
    juce::Array<int> steps;
    int nameClicks = 0;

    BarRig()
    {
        bar.onStep = [this] (int d) { steps.add (d); };
        bar.onNameClicked = [this] { ++nameClicks; };
    }
};

juce::Image paintBar (NVBankBar& bar, int imageWidth)
{
    // The image may be wider than the bar. paint is called directly, without the clipping a parent
    // component would apply, so anything drawn past the bar's right edge shows up as a pixel that
    // is no longer transparent.
    juce::Image image (juce::Image::ARGB, imageWidth, bar.getHeight(), true);
    juce::Graphics g (image);
    bar.paint (g);
    return image;
}

int distance (juce::Colour a, juce::Colour b)
{
    // Sums the differences of the three channels, from 0 for equal colours to 765 for black
    // against white. Alpha is left out.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** The pixel of the area that stands furthest from the background colour: the text's ink. */
juce::Colour inkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starting from the background means an area without text returns the background itself.
    // Smoothed glyph edges are mixtures of both colours, so the furthest pixel is the one nearest
    // to the pure text colour.
    juce::Colour best = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); distance (c, background) > distance (best, background))
                best = c;
    return best;
}

void loadFile (PluginProcessor& p, const juce::File& f)
{
    p.setCurrentPreset (f, f.getFileNameWithoutExtension());
}
} // namespace

TEST (BankBar, LayoutFollowsTheHeight)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int w, h;
        R prev, name, next;
    };
    // u = h / 21; arrows roundToInt (20u), gaps roundToInt (2u).
    for (const auto& c : {Case{300, 21, R (0, 0, 20, 21), R (22, 0, 256, 21), R (280, 0, 20, 21)},
                          Case{300, 42, R (0, 0, 40, 42), R (44, 0, 212, 42), R (260, 0, 40, 42)},
                          Case{200, 31, R (0, 0, 30, 31), R (33, 0, 134, 31), R (170, 0, 30, 31)},
                          Case{30, 21, R (0, 0, 20, 21), R (22, 0, 0, 21), R (20, 0, 10, 21)},
                          Case{15, 21, R (0, 0, 15, 21), R (17, 0, 0, 21), R (15, 0, 0, 21)}})
    {
        // At a height of 31, u is about 1.476: the arrows are 29.5, rounded to 30, and the gaps
        // 2.95, rounded to 3. The name then runs from 33 to 167, which is 134 wide. At a width of
        // 30 the left arrow keeps its full 20, the right one gets the 10 that remain, and the name
        // is empty.
        BarRig rig;
        rig.bar.setSize (c.w, c.h);
        EXPECT_EQ (rig.bar.prevArea, c.prev) << c.w << " x " << c.h;
        EXPECT_EQ (rig.bar.nameArea, c.name) << c.w << " x " << c.h;
        EXPECT_EQ (rig.bar.nextArea, c.next) << c.w << " x " << c.h;
    }

    // Narrower than one arrow: nothing is drawn outside the bar, no empty box, no empty arrow.
    BarRig rig;
    rig.bar.setSize (15, 21);
    // The image is 60 wide for a bar of 15, so columns 15 to 59 must stay fully transparent.
    const auto image = paintBar (rig.bar, 60);
    for (int y = 0; y < 21; ++y)
        for (int x = 15; x < 60; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (BankBar, ClicksByAreaAndButton)
{
    BarRig rig;
    rig.bar.setSize (300, 21);
    auto press = [&] (float x, juce::ModifierKeys mods) {
        rig.bar.mouseDown (testsupport::mouseEventFor (rig.bar, {x, 10.0f}, mods));
    };
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;

    // At 300 by 21 the arrows cover 0 to 20 and 280 to 300 and the name 22 to 278, so x = 21
    // belongs to none of them.
    press (5, left);
    press (295, left);
    press (150, left);
    press (150, right); // the name ignores the right button
    press (5, right);   // an arrow does not
    press (21, left);   // the gap between an arrow and the name
    // In order: -1 from the left press at 5, 1 from the press at 295, and -1 from the right press
    // at 5.
    EXPECT_EQ (rig.steps, juce::Array<int> ({-1, 1, -1}));
    EXPECT_EQ (rig.nameClicks, 1);

    // Without hooks a click does nothing at all.
    rig.bar.onStep = nullptr;
    rig.bar.onNameClicked = nullptr;
    press (5, left);
    press (150, left);
    // Still the three steps from before, since the presses without hooks added none.
    EXPECT_EQ (rig.steps.size(), 3);
}

TEST (BankBar, GoneMarkFollowsTheFile)
{
    BROWSER_TEST_BANK (bank);
    BarRig rig;
    const auto file = bank.preset ("Warm.K4748Preset");

    // Nothing loaded and no fallback: never gone.
    rig.processor->clearCurrentPreset();
    // The callback is called by hand, here and below, so the check does not have to wait for the
    // timer.
    rig.bar.timerCallback();
    EXPECT_FALSE (rig.bar.presetGone);

    loadFile (*rig.processor, file);
    rig.bar.timerCallback();
    EXPECT_FALSE (rig.bar.presetGone);

    // Deleted outside: the bar's own one-second timer sees it (the wait allows a busy machine).
    ASSERT_TRUE (file.deleteFile());
    // Timers fire only while the message loop runs, so the wait is made of 50 ms slices of it, and
    // it ends as soon as the mark appears or after 3 seconds.
    for (int waited = 0; waited < 3000 && ! rig.bar.presetGone; waited += 50)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (rig.bar.presetGone);

    // A folder where the file was is gone too; a file again is not.
    ASSERT_TRUE (file.createDirectory());
    rig.bar.timerCallback();
    EXPECT_TRUE (rig.bar.presetGone);
    ASSERT_TRUE (file.deleteRecursively());
    // The processor still names this path as its current preset, so putting a file back there is
    // enough to clear the mark; nothing is loaded again.
    bank.preset ("Warm.K4748Preset");
    rig.bar.timerCallback();
    EXPECT_FALSE (rig.bar.presetGone);

    // The fallback counts only while its name is the current one.
    rig.processor->clearCurrentPreset();
    rig.processor->setFallbackPreset (bank.file ("Lost.K4748Preset"), "Warm");
    rig.bar.timerCallback();
    EXPECT_TRUE (rig.bar.presetGone);
    // The path is the same as in the call before and only the name differs, so the name alone
    // turns the mark off.
    rig.processor->setFallbackPreset (bank.file ("Lost.K4748Preset"), "Other");
    rig.bar.timerCallback();
    EXPECT_FALSE (rig.bar.presetGone);
}

TEST (BankBar, TheBrowserMarksItAtOnceWhenItReleasesTheLoadedPreset)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    const auto file = bank.preset ("Warm.K4748Preset");
    loadFile (*rig.processor, file);

    // A component does not own its children: the browser still belongs to the rig, and the bar,
    // declared after the window, is destroyed before it.
    juce::Component window;
    NVBankBar bar (*rig.processor, rig.browser.get());
    window.addChildComponent (*rig.browser);
    window.addAndMakeVisible (bar);
    EXPECT_FALSE (bar.presetGone);

    ASSERT_TRUE (file.deleteFile());
    // No message loop runs between deleting the file and the check below, so the timer has no
    // chance to set the mark. It can only come from this call.
    rig.browser->releaseLoadedPreset (file.getFullPathName(), "Warm");
    EXPECT_TRUE (bar.presetGone) << "no wait for the bar's timer";
    EXPECT_EQ (rig.processor->getCurrentPresetPath(), "");
}

TEST (BankBar, GoneNameIsShortenedSoTheMarkAlwaysShows)
{
    BarRig rig;
    rig.bar.presetGone = true;
    // displayText measures with the font it is given, so the width checks below have to use the
    // same one.
    const juce::Font font (0.68f * 21.0f, juce::Font::bold | juce::Font::italic);
    const juce::String suffix (" (deleted)");

    rig.bar.presetName = "Warm";
    EXPECT_EQ (rig.bar.displayText (font, 1000), "Warm (deleted)");

    rig.bar.presetName = "A very long preset name that cannot fit in the box";
    const int width = 150;
    const auto shown = rig.bar.displayText (font, width);
    ASSERT_TRUE (shown.endsWith ("..." + suffix)) << shown;
    // Takes off the three dots and the ten characters of the suffix, which leaves the part of the
    // name that was kept.
    const auto kept = shown.dropLastCharacters (3 + suffix.length());
    EXPECT_TRUE (rig.bar.presetName.startsWith (kept));
    EXPECT_LE (font.getStringWidthFloat (shown), (float) width);
    // The longest name prefix that fits: one more character would not.
    const auto longer = rig.bar.presetName.substring (0, kept.length() + 1);
    EXPECT_GT (font.getStringWidthFloat (longer + "..." + suffix), (float) width);

    // Nothing of the name fits: the mark stays whole.
    EXPECT_EQ (rig.bar.displayText (font, 5), "..." + suffix);

    rig.bar.presetGone = false;
    EXPECT_EQ (rig.bar.displayText (font, 5), rig.bar.presetName) << "a present name is only cut by the ellipsis";
}

TEST (BankBar, PaintOfTheNameTheGoneTintAndTheModifiedDot)
{
    BarRig rig;
    rig.bar.setSize (600, 63); // u = 3: a bold name with solid strokes
    rig.bar.presetName = "WWW";
    const auto& p = UiPalette::current();
    // The inset is 0.76 * 63, rounded to 48, on the left and right, and 10 above and below. It
    // keeps the ends of the box, and with them the place of the dot, out of the search for ink.
    const auto textArea = rig.bar.nameArea.reduced (juce::roundToInt (0.76f * 63.0f), 10);

    const auto plain = paintBar (rig.bar, 600);
    // p[8] serves as the colour of the box and p[27] as that of the text. The tolerance of 6 is
    // for all three channels together.
    EXPECT_LE (distance (inkOf (plain, textArea, p[8]), p[27]), 6);

    rig.bar.presetGone = true;
    const auto gone = paintBar (rig.bar, 600);
    // A gone name is the same text colour laid over the box at alpha 199 of 255, about 78 percent.
    EXPECT_LE (distance (inkOf (gone, textArea, p[8]), p[8].overlaidWith (p[27].withAlpha ((juce::uint8) 199))), 6);

    // The dot: diameter 6u at the left end of the box, brightened by a tenth.
    rig.bar.presetGone = false;
    rig.bar.modified = true;
    const auto dotted = paintBar (rig.bar, 600);
    const auto box = rig.bar.nameArea;
    const float d = 18.0f;
    // The dot is centred in a square as high as the box. The name box starts at 66, an arrow of 60
    // and a gap of 6, so the dot runs from 66 + 22.5 = 88.5 to 106.5, with its centre at 97.5.
    const float x0 = (float) box.getX() + ((float) box.getHeight() - d) / 2.0f;
    const int cy = box.getCentreY();
    const auto bright = p[27].withBrightness (juce::jmin (1.0f, p[27].getBrightness() * 1.1f));
    EXPECT_LE (distance (dotted.getPixelAt (juce::roundToInt (x0 + d / 2.0f), cy), bright), 6);
    // So near the edge a pixel may be partly mixed with the box colour, hence the wider tolerance.
    EXPECT_LE (distance (dotted.getPixelAt (juce::roundToInt (x0) + 2, cy), bright), 30) << "inside the left edge";
    EXPECT_LE (distance (dotted.getPixelAt (juce::roundToInt (x0) - 2, cy), p[8]), 6) << "outside it";
    EXPECT_LE (distance (dotted.getPixelAt (juce::roundToInt (x0 + d) + 2, cy), p[8]), 6) << "outside the right edge";
    // Uses the first image, painted before the flag was set, to show that the colour at the centre
    // comes from the dot and not from the box or the text.
    EXPECT_LE (distance (plain.getPixelAt (juce::roundToInt (x0 + d / 2.0f), cy), p[8]), 6) << "no dot unless modified";
}

namespace
{
// Counts the paint calls and passes each one on, so the bar still draws as usual.
struct CountingBar : NVBankBar
{
    using NVBankBar::NVBankBar;
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        NVBankBar::paint (g);
    }
};
} // namespace

TEST (BankBar, TheSameNameDoesNotRepaint)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    processHome();
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    CountingBar bar (*processor, nullptr);
    bar.setPresetName ("Warm");
    DesktopRig desk (bar, {100, 100, 300, 21});
    // Waits for the first paint and then a little longer, so that paints caused by opening the
    // window are over before the counter is reset.
    DesktopRig::pumpUntil ([&] { return bar.paints > 0; });
    DesktopRig::pump (100);

    bar.paints = 0;
    bar.setPresetName ("Warm");
    // A repaint is only requested at first and carried out later by the message loop. Without this
    // wait the count would be 0 even if one had been asked for.
    DesktopRig::pump (150);
    EXPECT_EQ (bar.paints, 0);

    bar.setPresetName ("Cold");
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return bar.paints > 0; }));
    EXPECT_EQ (bar.getShownName(), "Cold");
}

TEST (BankBar, InTheEditorsHeaderTheNameTogglesTheBrowserAndTheArrowsStep)
{
    editortest::EditorFixture f;
    for (auto name : {"a", "b"})
    {
        // An empty record is enough, as the test looks only at file names. Both files are written
        // before the editor is opened.
        k4748p::ValueRecord record;
        ASSERT_TRUE (k4748p::writePresetFile (
            k4748p::getBankRoot().getChildFile (juce::String (name) + ".K4748Preset"), record, nullptr, false));
    }
    auto& editor = f.open();
    auto* bar = editor.getBankBar();
    auto* browser = editor.getBankBrowser();
    ASSERT_NE (bar, nullptr);
    ASSERT_EQ (bar->getParentComponent(), &editor);
    // The presses below aim at the centre of an area, so the bar must have been laid out first.
    ASSERT_GT (bar->nameArea.getWidth(), 0);
    auto press = [&] (juce::Rectangle<int> area)
    { bar->mouseDown (testsupport::mouseEventFor (*bar, area.getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier)); };
    // The name comes from the processor's current path, not from the bar, so the two can be
    // checked against each other. With no current file it is empty.
    auto current = [&] { return juce::File (f.processor->getCurrentPresetPath()).getFileNameWithoutExtension(); };

    press (bar->nameArea);
    EXPECT_TRUE (browser->isVisible());
    press (bar->nameArea);
    EXPECT_FALSE (browser->isVisible());

    // The startup Default is applied with no file current: the walk starts from its name,
    // first in the root. Each step shows its name in the bar.
    ASSERT_EQ (current(), "");
    ASSERT_EQ (bar->getShownName(), "Default");
    press (bar->nextArea);
    EXPECT_EQ (current(), "a");
    EXPECT_EQ (bar->getShownName(), "a");
    press (bar->nextArea);
    EXPECT_EQ (current(), "b");
    // Stepping back from b has to land on a, which shows that the walk follows the current file
    // and not the starting name.
    press (bar->prevArea);
    EXPECT_EQ (current(), "a");
    EXPECT_FALSE (browser->isVisible()) << "stepping leaves the browser closed";
}

TEST (BankBar, RealClicksInTheEditorsWindow)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    editortest::EditorFixture f;
    for (auto name : {"a", "b"})
    {
        k4748p::ValueRecord record;
        ASSERT_TRUE (k4748p::writePresetFile (
            k4748p::getBankRoot().getChildFile (juce::String (name) + ".K4748Preset"), record, nullptr, false));
    }
    auto& editor = f.open();
    DesktopRig desk (editor, {50, 50, editor.getWidth(), editor.getHeight()});
    auto* bar = editor.getBankBar();
    auto* browser = editor.getBankBrowser();
    // Clicks are given in the editor's coordinates, while the bar's areas are relative to the bar.
    auto inEditor = [&] (juce::Rectangle<int> area) { return editor.getLocalArea (bar, area).getCentre(); };
    auto current = [&] { return juce::File (f.processor->getCurrentPresetPath()).getFileNameWithoutExtension(); };

    desk.click (inEditor (bar->nameArea));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return browser->isVisible(); }));
    desk.click (inEditor (bar->nameArea)); // over the open browser's outside catcher: it closes
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return ! browser->isVisible(); }));
    DesktopRig::pump (450); // the catcher's swallow time

    desk.click (inEditor (bar->nextArea));
    // A real click arrives through the message loop, so each result is waited for instead of being
    // read at once.
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return current() == "a"; }));
    desk.click (inEditor (bar->prevArea));
    // The editor starts on the name Default without a current file; stepping back from a makes the
    // Default file itself the current one, so the path now gives its name.
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return current() == "Default"; }));
    EXPECT_EQ (bar->getShownName(), "Default");
}
