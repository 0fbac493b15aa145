// Focus, the outside catcher and real mouse dispatch: a window on the X display (Xvfb).
#include "BrowserTestSupport.h"

#include "editor/InlineMenu.h"
#include "support/DesktopRig.h"

using namespace browsertest;

namespace
{
// The editor's stand-in: a control under the browser that counts what reaches it.
struct Control : juce::Component
{
    // Counted apart, because a release that arrives without its press is a fault of its own.
    int downs = 0, ups = 0;
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
};

// The control fills only the top left 100 x 100. The browser is placed from 120 or 150 onwards, so
// a click at (50, 50) is over the control and outside the browser.
struct Window : juce::Component
{
    Control control;
    Window() { addAndMakeVisible (control); }
    void resized() override { control.setBounds (0, 0, 100, 100); }
};

// A macro, because GTEST_SKIP returns from the function it stands in. It comes first in each test,
// before a window is opened.
#define NEEDS_DISPLAY()                                                                                                          \
    if (! DesktopRig::displayAvailable())                                                                                        \
    GTEST_SKIP() << "needs a display (run under Xvfb)"
} // namespace

TEST (BrowserDesktop, OpeningFocusesThePresetList)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    Window window;
    // addChildComponent leaves the browser hidden, so that setOpen is what shows it.
    window.addChildComponent (*rig.browser);
    DesktopRig desk (window, {100, 100, 900, 700});
    rig.browser->setBounds (120, 120, 720, 480);

    rig.browser->setOpen (true);
    // The window system grants focus some time after it is asked for, so the result is polled.
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return rig.browser->presetList.hasKeyboardFocus (true); }));
    EXPECT_EQ (window.getIndexOfChildComponent (rig.browser.get()), window.getNumChildComponents() - 1) << "in front";
    rig.browser->setOpen (false);
    EXPECT_FALSE (rig.browser->hasKeyboardFocus (true));
}

TEST (BrowserDesktop, AnOutsideClickClosesAndTheControlUnderneathGetsNothingFor400ms)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    // Time moves only through advance, which makes the 400 ms limit exact however slow the display
    // is.
    HeldClock clock;
    Window window;
    window.addChildComponent (*rig.browser);
    DesktopRig desk (window, {100, 100, 900, 700});
    rig.browser->setBounds (150, 150, 720, 480);
    auto& control = window.control;
    auto& catcher = rig.browser->outsideCatcher;

    // Closed: the control gets its clicks.
    desk.click ({50, 50});
    EXPECT_EQ (control.downs, 1);

    rig.browser->setOpen (true);
    EXPECT_TRUE (catcher.isVisible());
    EXPECT_EQ (catcher.getBounds(), window.getLocalBounds());
    const int behind = window.getIndexOfChildComponent (&catcher);
    EXPECT_EQ (behind + 1, window.getIndexOfChildComponent (rig.browser.get())) << "directly behind the browser";

    // A click inside the browser does not close it.
    desk.click ({400, 400});
    EXPECT_TRUE (rig.browser->isVisible());

    // With a panel showing the catcher is inert.
    rig.browser->warningPanel.setVisible (true);
    desk.click ({50, 50});
    EXPECT_TRUE (rig.browser->isVisible());
    EXPECT_EQ (control.downs, 1);
    rig.browser->warningPanel.setVisible (false);

    desk.moveTo ({50, 50});
    desk.press ({50, 50});
    EXPECT_FALSE (rig.browser->isVisible()) << "closed by the outside press";
    desk.release ({50, 50});
    clock.advance (399);
    desk.click ({50, 50});
    EXPECT_EQ (control.downs, 1) << "neither that press nor one within 400 ms";
    // The one release counted belongs to the first click. The release after the closing press was
    // swallowed as well, so the control never sees half a click.
    EXPECT_EQ (control.ups, 1);

    // 399 + 2 puts the clock 401 ms past the press. The callback is run by hand so that the
    // catcher notices and hides.
    clock.advance (2);
    catcher.timerCallback();
    EXPECT_FALSE (catcher.isVisible());
    desk.click ({50, 50});
    EXPECT_EQ (control.downs, 2);
}

TEST (BrowserDesktop, TheCatcherLetsMenusHaveTheirClicksAndFollowsResizes)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    Window window;
    window.addChildComponent (*rig.browser);
    DesktopRig desk (window, {100, 100, 900, 700});
    rig.browser->setBounds (150, 150, 720, 480);
    rig.browser->setOpen (true);
    auto& catcher = rig.browser->outsideCatcher;

    EXPECT_TRUE (catcher.hitTest (50, 50));
    // Behind the browser, the catcher only ever sees what the browser did not take.
    EXPECT_TRUE (rig.browser->isParentOf (window.getComponentAt (400, 400)));

    InlineMenu menu;
    // The menu lies in the same window as the catcher, which must step aside or it would take the
    // clicks meant for the menu.
    menu.show (window, {20, 20}, window.getLocalBounds(), {{InlineMenu::Item (1, "One", true, false, {})}}, {});
    ASSERT_TRUE (menu.isVisible());
    EXPECT_FALSE (catcher.hitTest (50, 50)) << "a menu shows: clicks pass";
    menu.close();
    EXPECT_TRUE (catcher.hitTest (50, 50));

    // Nothing tells the catcher about the new size; it has to follow the window by itself.
    window.setSize (1200, 800);
    EXPECT_EQ (catcher.getBounds(), juce::Rectangle<int> (0, 0, 1200, 800));
}

TEST (BrowserDesktop, TheFocusRingShowsOnTheFocusedButtonOnly)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    DesktopRig desk (*rig.browser, {100, 100, 720, 480});
    auto& panel = rig.browser->warningPanel;
    panel.setVisible (true);
    // Set by hand so that both buttons are 120 px wide, which the pixel count below depends on.
    panel.okButton.setBounds (20, 100, 120, 32);
    panel.cancelButton.setBounds (160, 100, 120, 32);
    panel.okButton.setWantsKeyboardFocus (true);
    panel.cancelButton.setWantsKeyboardFocus (true);

    // Row 4 lies inside the outline and above the text: only the focus ring changes it from
    // the face (OK, filled) or from nothing (CANCEL, outline only).
    const auto ringPixels = [] (juce::TextButton& button, bool filled)
    {
        // The image starts fully transparent, so on an outline button any alpha in the sampled row
        // was drawn there.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.getLookAndFeel().drawButtonBackground (g, button, {}, false, false);
        const auto face = button.findColour (juce::TextButton::buttonColourId);
        int n = 0;
        // Ten pixels are left out at each end to keep clear of the side edges. That leaves 100
        // samples, so a count above 50 means a line across most of the button and not a few stray
        // pixels.
        for (int x = 10; x < button.getWidth() - 10; ++x)
            if (filled ? image.getPixelAt (x, 4) != face : image.getPixelAt (x, 4).getAlpha() > 0)
                ++n;
        return n;
    };

    panel.cancelButton.grabKeyboardFocus();
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return panel.cancelButton.hasKeyboardFocus (false); }));
    EXPECT_GT (ringPixels (panel.cancelButton, false), 50);
    EXPECT_EQ (ringPixels (panel.okButton, true), 0);

    // Moving the focus must also remove the ring from the button that had it.
    panel.okButton.grabKeyboardFocus();
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return panel.okButton.hasKeyboardFocus (false); }));
    EXPECT_GT (ringPixels (panel.okButton, true), 50);
    EXPECT_EQ (ringPixels (panel.cancelButton, false), 0);
}
