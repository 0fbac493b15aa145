/*
 * Checks the browser as a frame around its lists and panels: its first state, the life of a status
 * message, what opening and closing start, stop and clear, and where each part lands at a given
 * size. setStatus stores a deadline, and timerCallback later clears what has run past it; the
 * tests call that callback by hand under a held clock. A probe can hold the background pass in the
 * middle of a read, so its overlap with re-reads and with closing can be tested without guessing
 * at timing.
 */
#include "BrowserTestSupport.h"

#include "editor/UiPalette.h"

using namespace browsertest;

TEST (BankBrowser, ConstructionTextsAndInitialState)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;

    EXPECT_FALSE (b.isVisible());
    juce::StringArray texts;
    for (auto* button : b.actionButtons())
        texts.add (button->getButtonText());
    EXPECT_EQ (texts, juce::StringArray ({"NEW FOLDER", "SAVE", "SAVE AS", "RENAME", "DELETE", "CLOSE"}));
    EXPECT_EQ (b.tagsButton.getButtonText(), "TAGS");
    EXPECT_EQ (b.starButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")));
    EXPECT_TRUE (b.starButton.getClickingTogglesState());
    EXPECT_EQ (b.searchBox.getTextToShowWhenEmpty(), "search names, folders, descriptions and #tags");
    EXPECT_EQ (b.loadedName, "INIT");
    EXPECT_EQ (b.listMode, 0);
    EXPECT_EQ (b.statusExpiry, 0u);
    EXPECT_EQ (b.pendingPollGeneration, -1);
    EXPECT_EQ (b.rereadGeneration, 1) << "construction re-reads the bank once";
    EXPECT_EQ (b.folders, juce::Array<juce::File> ({bank.root}));
    EXPECT_FALSE (b.savePanel.isVisible());
    EXPECT_FALSE (b.warningPanel.isVisible());
    EXPECT_FALSE (b.saveScrim.isVisible());
    EXPECT_EQ (b.savePanel.nameLabel.getText(), "NAME");
    EXPECT_EQ (b.savePanel.tagsLabel.getText(), "TAGS (comma separated)");
    EXPECT_EQ (&b.getSavePanel(), &b.savePanel);
    EXPECT_EQ (&b.getWarningPanel(), &b.warningPanel);

    // Shown first, because a message set while the browser is hidden goes to the help line and is
    // not kept in statusText.
    b.setVisible (true);
    b.tagsButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (b.statusText, "Select a preset first; TAGS edits the tags of one preset.");
}

TEST (BankBrowser, FavouritesModeOutlivesTheBrowserOnItsProcessor)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    rig.browser->listMode = 1;
    // Destroying the browser is what hands its mode to the processor. The next browser made for
    // the same processor picks it up from there.
    rig.browser.reset();
    EXPECT_TRUE (rig.processor->browserShowsFavourites);
    rig.makeBrowser();
    EXPECT_EQ (rig.browser->listMode, 1);
    rig.browser->listMode = 0;
    rig.browser.reset();
    EXPECT_FALSE (rig.processor->browserShowsFavourites);
}

TEST (BankBrowser, StatusLineLivesFourSecondsAlsoAcrossTheWrap)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);

    // The second start lies 4096 ms before the 32-bit counter wraps. The message set 3000 ms later
    // expires at 2904, a smaller number than the clock shows, so a plain comparison would call it
    // expired at once.
    for (const std::uint32_t start : {1000u, 0xFFFFF000u})
    {
        SCOPED_TRACE (start);
        HeldClock clock (start);
        b.setStatus ("first");
        EXPECT_EQ (b.bottomLineText(), "first");
        clock.advance (3000);
        b.setStatus ("second"); // restarts the time
        clock.advance (3999);
        b.timerCallback();
        EXPECT_EQ (b.statusText, "second");
        clock.advance (1);
        b.timerCallback();
        EXPECT_TRUE (b.isStatusLive()) << "4000 ms exactly is still shown";
        clock.advance (1);
        b.timerCallback();
        EXPECT_FALSE (b.isStatusLive());
        EXPECT_TRUE (b.statusText.isEmpty());
    }

    // A deadline that lands on 0 would read as "none": it becomes 1.
    HeldClock clock ((std::uint32_t)-4000);
    b.setStatus ("at the wrap");
    // Set at -4000, the deadline would be 0, the value that stands for no message.
    EXPECT_EQ (b.statusExpiry, 1u);
    // The clock now reads 0 and the deadline is 1, so the message is still live. Two more
    // milliseconds take it past, which makes this message last 1 ms longer than usual.
    clock.advance (4000);
    b.timerCallback();
    EXPECT_TRUE (b.isStatusLive());
    clock.advance (2);
    b.timerCallback();
    EXPECT_FALSE (b.isStatusLive());
}

TEST (BankBrowser, StatusWhileHiddenGoesToTheHelpLineAndInsideTheSavePanel)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    HeldClock clock;

    b.setStatus ("while hidden");
    EXPECT_EQ (rig.messages, juce::StringArray ({"while hidden"}));
    // A hidden browser starts no deadline, so the message cannot turn up when it is opened later.
    EXPECT_EQ (b.statusExpiry, 0u);
    EXPECT_TRUE (b.statusText.isEmpty());

    b.setVisible (true);
    // An open save panel takes the message into its own help text, with a deadline separate from
    // that of the status line.
    b.savePanel.setVisible (true);
    b.setStatus ("with the panel");
    EXPECT_EQ (b.savePanel.getFieldHelp(), "with the panel");
    EXPECT_NE (b.savePanelStatusExpiry, 0u);
    b.timerCallback();
    EXPECT_EQ (b.savePanel.getFieldHelp(), "with the panel");
    b.savePanel.setVisible (false);
    // The clock has not moved, so it is the hidden panel and not the deadline that makes the timer
    // clear the help text.
    b.timerCallback();
    EXPECT_TRUE (b.savePanel.getFieldHelp().isEmpty());
    EXPECT_EQ (b.savePanelStatusExpiry, 0u);
}

TEST (BankBrowser, OpeningAndClosing)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    HeldClock clock;

    b.setOpen (true);
    EXPECT_TRUE (b.isVisible());
    EXPECT_TRUE (b.isTimerRunning());
    EXPECT_EQ (b.getNumRows(), 1);
    finishPass (b);
    ASSERT_NE (b.bankIndex, nullptr) << "opening ran one pass";
    EXPECT_EQ (b.bankIndex->entries.size(), 1u);

    b.setStatus ("done");
    b.renamePending = true;
    b.savePanel.setVisible (true);
    b.warningPanel.setVisible (true);
    // Set without a notification, so that only closing is tested and no search is started.
    b.searchBox.setText ("abc", juce::dontSendNotification);
    b.setOpen (false);
    EXPECT_FALSE (b.isVisible());
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_EQ (b.statusExpiry, 0u);
    EXPECT_TRUE (b.statusText.isEmpty());
    EXPECT_FALSE (b.savePanel.isVisible());
    EXPECT_FALSE (b.warningPanel.isVisible());
    EXPECT_TRUE (b.renamePending) << "the panels' pending flags stay";
    EXPECT_TRUE (b.searchBox.getText().isEmpty());
}

TEST (BankBrowser, TheTimerStartsNoPassWhileOneRuns)
{
    BROWSER_TEST_BANK (bank);
    for (int i = 0; i < 5; ++i)
        bank.plain ("P" + juce::String (i) + ".K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    ReaderProbe probe (true);
    // Holds the pass inside its first read. Once reads is above zero, the pass is certain to be
    // running while the test changes things around it.
    probe.hold = true;

    b.setOpen (true);
    while (probe.reads.load() == 0)
        juce::Thread::sleep (1);
    // The generation that the pass noted when it started. The re-read below moves the browser on,
    // and the pass must keep the old number so that its result can be recognised as out of date.
    const int started = b.pollThread.startRereadGeneration;
    b.rereadBank();
    for (int i = 0; i < 6; ++i)
        b.timerCallback();
    // The count is at a multiple of six again, so the loop has gone through one whole round of
    // ticks. The message loop is not run here, so no real timer tick is mixed in.
    EXPECT_EQ (b.tickCount % 6, 0);
    EXPECT_EQ (b.pollThread.startRereadGeneration, started) << "the running pass's generations are left alone";

    probe.hold = false;
    finishPass (b);
    EXPECT_TRUE (b.statusText.isEmpty()) << "a pass begun before a re-read reports nothing";

    // Closing asks the pass to stop and does not wait for it.
    probe.hold = true;
    b.startPoll();
    while (probe.reads.load() == 0)
        juce::Thread::sleep (1);
    b.setOpen (false);
    EXPECT_TRUE (b.pollThread.threadShouldExit());
    EXPECT_TRUE (b.pollThread.isThreadRunning());
    // Closing has only asked the pass to stop, and it cannot act on that while it is held in a
    // read.
    probe.hold = false;
}

//==============================================================================
TEST (BankBrowserLayout, DesignSizeAndDouble)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;

    using R = juce::Rectangle<int>;
    // At twice the design size these bounds, the fixed rows and the gaps double as well.
    for (const int k : {1, 2})
    {
        SCOPED_TRACE (k);
        b.setSize (720 * k, 480 * k);
        // The rectangles are for 720 x 480 and are multiplied by k. The top row runs 10 + 474 + 8
        // + 90 + 8 + 22 + 8 + 90 = 710, and the lists 10 + 190 + 8 + 502 = 710, so both end 10 px
        // from the right edge.
        const struct
        {
            const char* what;
            juce::Component* c;
            R expected;
        } table[] = {
            {"search", &b.searchBox, R (10, 10, 474, 22) * k},
            {"tags", &b.tagsButton, R (492, 10, 90, 22) * k},
            {"star", &b.starButton, R (590, 10, 22, 22) * k},
            {"count", &b.starLabel, R (620, 10, 90, 22) * k},
            {"categories", &b.categoryList, R (10, 38, 190, 358) * k},
            {"presets", &b.presetList, R (208, 38, 502, 358) * k},
            {"save panel", &b.savePanel, R (120, 60, 480, 360) * k},
            {"warning panel", &b.warningPanel, R (72, 144, 576, 192) * k},
        };
        for (const auto& row : table)
            EXPECT_EQ (row.c->getBounds(), row.expected) << row.what;

        // (W - 5 gaps) / 6 in whole pixels: 670 / 6 = 111 at 720, but 1340 / 6 = 223 at 1440.
        const int xs1[] = {10, 127, 244, 361, 478, 595};
        // Not simply twice the first row, because the width is rounded down after scaling. The
        // steps are 111 + 6 = 117 and 223 + 12 = 235, and the remainder of 4 or 2 px stays free at
        // the right.
        const int xs2[] = {20, 255, 490, 725, 960, 1195};
        auto buttons = b.actionButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ (buttons[i]->getBounds(), k == 1 ? R (xs1[i], 446, 111, 24) : R (xs2[i], 892, 223, 48)) << i;

        EXPECT_EQ (b.presetList.getRowHeight(), 24 * k);
        EXPECT_EQ (b.categoryList.getRowHeight(), 24 * k);
        EXPECT_EQ (b.detailBoxBounds(), R (10, 402, 700, 38) * k);
    }
}

TEST (BankBrowserLayout, LowAndTinyBrowsers)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;

    // Low: the SavePanel keeps 480:276, centred, with max(4, h / 40) above and below.
    // Wide and low: the height limits, 286 = 300 - 2 x 7 (300 / 40), width 480 x 286 / 276.
    b.setSize (1440, 300);
    // 480 x 286 / 276 is 497.4, cut to 497. Half of that in whole pixels is 248, so the panel
    // starts at x 472.
    EXPECT_EQ (b.savePanel.getBounds(), juce::Rectangle<int> (720 - 497 / 2, 7, 497, 286));
    // Narrow and low: the width limits, the design size centred.
    b.setSize (720, 300);
    // The full 276 px fit here, and (300 - 276) / 2 gives the 12 above and below.
    EXPECT_EQ (b.savePanel.getBounds(), juce::Rectangle<int> (120, 12, 480, 276));
    // Tall enough: the proportional panel.
    b.setSize (720, 400);
    // Three quarters of 400 is 300, which is above the 276 the panel needs. At a height of 300 the
    // same share would be only 225, so the rule for low browsers takes over there.
    EXPECT_EQ (b.savePanel.getBounds(), juce::Rectangle<int> (120, 50, 480, 300));

    // Tiny: the lists reach 0 before any fixed row shrinks; nothing goes negative.
    // 122 = 2 x 10 margin + 22 top row + 6 + 6 + 38 detail box + 6 + 24 buttons.
    b.setSize (720, 123);
    // One pixel above the 122 that the fixed rows use, so the lists get exactly 1.
    EXPECT_EQ (b.categoryList.getHeight(), 1);
    b.setSize (720, 122);
    EXPECT_EQ (b.categoryList.getHeight(), 0);
    EXPECT_EQ (b.presetList.getHeight(), 0);
    EXPECT_EQ (b.searchBox.getHeight(), 22);
    // The buttons stay whole at the bottom: 122 - 10 margin - 24 height = 88.
    EXPECT_EQ (b.closeButton.getBounds(), juce::Rectangle<int> (595, 88, 111, 24));
    EXPECT_EQ (b.detailBoxBounds().getHeight(), 38);
    // These heights are smaller than the fixed rows together. At width 40, the margins and the
    // five gaps take 20 + 30, so nothing is left to share among the six buttons.
    for (const int h : {60, 30, 12, 0})
    {
        b.setSize (40, h);
        for (auto* c : b.getChildren())
            EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << h << " " << c->getName();
    }
}
