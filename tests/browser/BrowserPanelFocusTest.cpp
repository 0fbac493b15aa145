// Keys, clicks and focus on the inline panels through a real window on the X display (Xvfb).
#include "BrowserTestSupport.h"

#include "support/DesktopRig.h"

using namespace browsertest;

namespace
{
#define NEEDS_DISPLAY()                                                                                                          \
    if (! DesktopRig::displayAvailable())                                                                                        \
    GTEST_SKIP() << "needs a display (run under Xvfb)"

juce::Point<int> centreIn (juce::Component& c, juce::Component& top)
{
    return top.getLocalPoint (&c, c.getLocalBounds().getCentre());
}

struct FocusRig
{
    BrowserRig rig;
    NVBankBrowser& b;
    DesktopRig desk;
    int confirms = 0;

    explicit FocusRig (const TestBank& bank) : rig (bank), b (*rig.browser), desk (b, {100, 100, 720, 480})
    {
        b.setOpen (true);
        DesktopRig::pumpUntil ([this] { return b.presetList.hasKeyboardFocus (true); });
        DesktopRig::pump (100); // the window manager's focus events settle first
    }

    void openForm()
    {
        NVBankBrowser::PanelSetup setup;
        setup.mode = NVBankBrowser::PanelMode::rename;
        setup.name = "Warm";
        setup.onConfirm = [this] { ++confirms; };
        b.openSavePanelIn (setup);
        DesktopRig::pumpUntil ([this] { return b.savePanel.nameEditor.hasKeyboardFocus (true); });
    }
};
} // namespace

TEST (FocusPanels, SpaceOnOkClicksItADisabledOneSwallowsItReturnReachesTheBrowser)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    FocusRig f (bank);
    f.openForm();
    auto& ok = f.b.savePanel.okButton;
    ASSERT_TRUE (f.b.savePanel.nameEditor.hasKeyboardFocus (true)) << "the opener focuses the name";

    ok.setWantsKeyboardFocus (true);
    ok.grabKeyboardFocus();
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return ok.hasKeyboardFocus (false); }));

    EXPECT_TRUE (f.desk.key (juce::KeyPress (juce::KeyPress::spaceKey)));
    DesktopRig::pump (30);
    EXPECT_EQ (f.confirms, 1);

    // Return on the focused OK is not a click of the button: the browser runs the confirm once.
    EXPECT_TRUE (f.desk.key (juce::KeyPress (juce::KeyPress::returnKey)));
    DesktopRig::pump (30);
    EXPECT_EQ (f.confirms, 2);

    // Disabling moves focus away, so the disabled case is asked of the button itself.
    f.b.savePanel.setEnabled (false);
    EXPECT_TRUE (ok.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "swallowed";
    EXPECT_FALSE (ok.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "passed on";
    DesktopRig::pump (30);
    EXPECT_EQ (f.confirms, 2);
    f.b.savePanel.setEnabled (true);

    // Return in the name field confirms too; in the description it is a line break.
    f.b.savePanel.nameEditor.grabKeyboardFocus();
    DesktopRig::pumpUntil ([&] { return f.b.savePanel.nameEditor.hasKeyboardFocus (false); });
    EXPECT_TRUE (f.desk.key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.confirms, 3);
    f.b.savePanel.descriptionEditor.setText ("ab", false);
    f.b.savePanel.descriptionEditor.grabKeyboardFocus();
    DesktopRig::pumpUntil ([&] { return f.b.savePanel.descriptionEditor.hasKeyboardFocus (false); });
    f.b.savePanel.descriptionEditor.moveCaretToEnd();
    f.desk.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (f.confirms, 3);
    EXPECT_EQ (f.b.savePanel.descriptionEditor.getText(), "ab\n");

    // Escape closes the form and the list that had focus has it again.
    EXPECT_TRUE (f.desk.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.b.savePanel.isVisible());
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return f.b.presetList.hasKeyboardFocus (true); }));
}

TEST (FocusPanels, ClickingOkLeavesFocusInTheFieldAndTheScrimTakesListClicks)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    bank.preset ("A.K4748Preset");
    bank.preset ("B.K4748Preset");
    FocusRig f (bank);
    f.b.rereadBank();
    f.b.presetList.selectRow (0);
    f.openForm();
    auto& name = f.b.savePanel.nameEditor;
    ASSERT_TRUE (name.hasKeyboardFocus (false));

    f.desk.click (centreIn (f.b.savePanel.okButton, f.b));
    DesktopRig::pumpUntil ([&] { return name.hasKeyboardFocus (false); }, 300);
    EXPECT_EQ (f.confirms, 1);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (name.hasKeyboardFocus (false)) << "the click did not take focus from the field; it is on "
                                                << (focused != nullptr ? typeid (*focused).name() : "nothing");

    // A click where the second row lies lands on the scrim.
    const auto rowTwo = f.b.getLocalPoint (&f.b.presetList, juce::Point<int> (40, f.b.presetList.getRowHeight() + 5));
    f.desk.click (rowTwo);
    DesktopRig::pump (30);
    EXPECT_EQ (f.b.presetList.getSelectedRow(), 0);
    EXPECT_TRUE (f.b.savePanel.isVisible());

    f.desk.click (centreIn (f.b.savePanel.cancelButton, f.b));
    EXPECT_FALSE (f.b.savePanel.isVisible());
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return f.b.presetList.hasKeyboardFocus (true); }));
}

TEST (FocusPanels, AfterTheWarningFocusReturnsToItsOwnerOrToThePresetList)
{
    NEEDS_DISPLAY();
    BROWSER_TEST_BANK (bank);
    FocusRig f (bank);
    auto& w = f.b.warningPanel;

    f.b.categoryList.grabKeyboardFocus();
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return f.b.categoryList.hasKeyboardFocus (true); }));
    f.b.showWarning ("Delete \"Warm\"?", nullptr);
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return ! f.b.categoryList.hasKeyboardFocus (true); })) << "the warning takes focus";
    f.desk.click (centreIn (w.cancelButton, f.b));
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return f.b.categoryList.hasKeyboardFocus (true); }));

    // The component that had focus is gone by the time the warning closes.
    auto gone = std::make_unique<juce::TextEditor>();
    f.b.addAndMakeVisible (*gone);
    gone->setBounds (5, 5, 50, 20);
    gone->grabKeyboardFocus();
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return gone->hasKeyboardFocus (false); }));
    f.b.showWarning ("Delete?", nullptr);
    DesktopRig::pumpUntil ([&] { return ! gone->hasKeyboardFocus (false); });
    gone.reset();
    EXPECT_TRUE (f.desk.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return f.b.presetList.hasKeyboardFocus (true); }));

    // A warning opened over the form closes the form.
    f.openForm();
    f.b.showWarning ("Replace?", nullptr);
    EXPECT_FALSE (f.b.savePanel.isVisible());
    EXPECT_TRUE (w.isVisible());
}
