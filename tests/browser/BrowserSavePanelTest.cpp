// The inline panels' layout, counters and paint, and the scrim behind them (headless).
#include "BrowserTestSupport.h"

#include "editor/UiPalette.h"

using namespace browsertest;

namespace
{
using Rect = juce::Rectangle<int>;

// Draws the component together with its children, as a window would show it. The true argument
// ignores the component's own alpha, so a faded component still gives its full colours.
juce::Image paintWhole (juce::Component& c)
{
    // A component that has no size yet gives a 1 x 1 image, because an image without pixels cannot
    // be drawn into. The image starts cleared, so whatever paint() leaves out stays at alpha 0.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Calls paint() directly, so the labels, editors and buttons lying on a panel are missing from the
// picture. That lets a test read the fill under an editor, and treat any pixel unlike the fill as
// ink from the panel's own paint.
juce::Image paintOnly (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// Exact comparison, alpha included: a single antialiased pixel that differs makes the images
// unequal. The sizes are compared first, so the loops read the same pixels of both images.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Counts ink: any pixel that is not exactly the given colour, faint antialiased ones included. An
// empty area gives 0. Keep the area inside the image, since getPixelAt returns transparent black
// outside it and that would count as ink against an opaque colour.
int pixelsUnlike (const juce::Image& image, Rect area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                ++n;
    return n;
}

// One panel layout in panel coordinates. The member order matters: geometryOf and the expected
// tables fill it by position, and since the members share one type, a swapped pair would still
// compile.
struct Geometry
{
    Rect nameLabel, nameEditor, lockArea, descriptionLabel, descriptionCounter, descriptionEditor, tagsLabel, tagsCounter,
        tagsEditor, ok, cancel, hint, message;
};

// Reads the layout the panel has right now. Most entries are the bounds of child components; the
// padlock, hint and message areas belong to no child, so they come from the panel's own field and
// functions.
Geometry geometryOf (NVBankBrowser::SavePanel& sp)
{
    return {sp.nameLabel.getBounds(),
            sp.nameEditor.getBounds(),
            sp.lockArea,
            sp.descriptionLabel.getBounds(),
            sp.descriptionCounter.getBounds(),
            sp.descriptionEditor.getBounds(),
            sp.tagsLabel.getBounds(),
            sp.tagsCounter.getBounds(),
            sp.tagsEditor.getBounds(),
            sp.okButton.getBounds(),
            sp.cancelButton.getBounds(),
            sp.hintArea(),
            sp.messageArea()};
}

// Compares with EXPECT and not ASSERT, so one wrong length reports each rectangle it moved, by
// name and panel size, instead of stopping at the first.
void expectGeometry (const Geometry& got, const Geometry& want, const juce::String& where)
{
    const std::pair<const char*, std::pair<Rect, Rect>> rows[] = {
        {"name label", {got.nameLabel, want.nameLabel}},
        {"name editor", {got.nameEditor, want.nameEditor}},
        {"padlock area", {got.lockArea, want.lockArea}},
        {"description label", {got.descriptionLabel, want.descriptionLabel}},
        {"description counter", {got.descriptionCounter, want.descriptionCounter}},
        {"description editor", {got.descriptionEditor, want.descriptionEditor}},
        {"tags label", {got.tagsLabel, want.tagsLabel}},
        {"tags counter", {got.tagsCounter, want.tagsCounter}},
        {"tags editor", {got.tagsEditor, want.tagsEditor}},
        {"OK", {got.ok, want.ok}},
        {"CANCEL", {got.cancel, want.cancel}},
        {"hint", {got.hint, want.hint}},
        {"message", {got.message, want.message}},
    };
    for (const auto& [name, pair] : rows)
        EXPECT_EQ (pair.first, pair.second) << where << ": " << name;
}
} // namespace

// Sets the panel to three sizes directly, without the browser's own layout, and compares the
// rectangles with tables. The design size and its double show the plain proportions; the size
// between them shows the rounding.
TEST (SavePanelLayout, TenStepsAtDesignDoubleAndAHalfwayScale)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& sp = rig.browser->savePanel;

    // Worked by hand from the design lengths. 600 wide is s = 1.25, where many lengths land on
    // a half: R(10) = 12, R(14) = 18, R(22) = 28, R(26) = 32, R(90) = 112, R(2) = 2 (ties to even).
    struct Case
    {
        int width, height;
        Geometry want;
    };
    // The rows can be checked against each other. At 480 x 360 the tags editor ends at 256 + 22 =
    // 278, the message starts R(4) = 4 lower at 282, and it ends 2 above the hint: 308 - 2 - 282 =
    // 24 high. At 600 x 450 the same steps give 321 + 28 + 5 = 354 and 385 - 2 - 354 = 29. Change
    // one length and its neighbours must follow.
    const Case cases[] = {
        {480,
         360,
         {{12, 10, 456, 14},
          {12, 24, 430, 22},
          {442, 24, 26, 22},
          {12, 52, 400, 14},
          {412, 52, 56, 14},
          {12, 66, 456, 170},
          {12, 242, 400, 14},
          {412, 242, 56, 14},
          {12, 256, 456, 22},
          {280, 326, 90, 24},
          {378, 326, 90, 24},
          {12, 308, 456, 16},
          {12, 282, 456, 24}}},
        {960,
         720,
         {{24, 20, 912, 28},
          {24, 48, 860, 44},
          {884, 48, 52, 44},
          {24, 104, 800, 28},
          {824, 104, 112, 28},
          {24, 132, 912, 340},
          {24, 484, 800, 28},
          {824, 484, 112, 28},
          {24, 512, 912, 44},
          {560, 652, 180, 48},
          {756, 652, 180, 48},
          {24, 616, 912, 32},
          {24, 564, 912, 48}}},
        {600,
         450,
         {{15, 12, 570, 18},
          {15, 30, 538, 28},
          {553, 30, 32, 28},
          {15, 66, 500, 18},
          {515, 66, 70, 18},
          {15, 84, 570, 211},
          {15, 303, 500, 18},
          {515, 303, 70, 18},
          {15, 321, 570, 28},
          {351, 408, 112, 30},
          {473, 408, 112, 30},
          {15, 385, 570, 20},
          {15, 354, 570, 29}}},
    };

    for (const auto& c : cases)
    {
        // setSize runs the panel's resized() before it returns when the size changes, so the
        // bounds can be read on the next line without running the message loop.
        sp.setSize (c.width, c.height);
        expectGeometry (geometryOf (sp), c.want, juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_LT (sp.okButton.getRight(), sp.cancelButton.getX()) << "OK stands left of CANCEL";
    }

    // The 720 x 480 browser gives its panel exactly the design size.
    EXPECT_EQ (sp.getParentComponent(), rig.browser.get());
    // The loop left the panel at 600 x 450. Calling resized() by hand makes the browser place it
    // again; setSize with the browser's unchanged size would do nothing. Centred, the panel lands
    // at (720 - 480) / 2 = 120 and (480 - 360) / 2 = 60.
    rig.browser->resized();
    EXPECT_EQ (sp.getBounds(), Rect (120, 60, 480, 360));
    EXPECT_EQ (sp.okButton.getBounds(), Rect (280, 326, 90, 24));
}

// Follows the two areas that give way when space is short: the hint grows upwards at the cost of
// the description editor, and the message area vanishes when too little height is left for it.
TEST (SavePanelLayout, AWideHintTakesTwoLinesAndATinyPanelHasNoMessage)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& sp = rig.browser->savePanel;
    sp.setSize (480, 360);

    const juce::String longHint = "The new folder goes inside Mastering / Stems / Drum Buses. Right-click a folder to create one "
                                  "inside that folder instead.";
    // Guards the fixture. 456 is the hint's width, 480 less 12 on both sides; with a font that
    // fitted the text into it, the two-line checks below would fail for the wrong reason.
    ASSERT_GT (juce::Font (12.0f).getStringWidthFloat (longHint), 456.0f) << "the fixture must be wider than the panel";
    sp.setHint (longHint);
    // One line is 16 high at y 308. The second line adds 15, so the area starts at 308 - 15 = 293
    // and is 31 high, with the same bottom edge at 324. The description editor pays for it: 170 -
    // 15 = 155.
    EXPECT_EQ (sp.hintArea(), Rect (12, 293, 456, 31)) << "up by R(15), R(15) higher";
    EXPECT_EQ (sp.descriptionEditor.getHeight(), 155) << "setHint lays the panel out again";

    // Two lines, both inked.
    sp.setFieldHelp ({});
    const auto image = paintOnly (sp);
    const auto& p = UiPalette::current();
    // Two bands of 15 rows, 293 to 307 and 309 to 323, one for each line of text. Row 308 between
    // them is counted in neither.
    const int firstLine = pixelsUnlike (image, {12, 293, 456, 15}, p[3]);
    const int secondLine = pixelsUnlike (image, {12, 309, 456, 15}, p[3]);
    EXPECT_GT (firstLine, 0);
    EXPECT_GT (secondLine, 0) << "wrapped, not squeezed into one line";

    // 480 x 200: the message area would be 148 - 164 - 2 < 10, so nothing is drawn there.
    sp.setHint ({});
    // The hint was emptied first, so it is one line high again and starts at 200 - 52 = 148. That
    // is the 148 in the sum above, which comes to -18.
    sp.setSize (480, 200);
    EXPECT_TRUE (sp.messageArea().isEmpty());
    sp.setFieldHelp ({});
    // The picture without a message is the reference. Comparing whole images also catches a
    // message drawn at some other place, which a look at the empty message area could not.
    const auto without = paintOnly (sp);
    sp.setFieldHelp ("Description is 1 character over; the strip shows 200.");
    EXPECT_TRUE (sameImage (without, paintOnly (sp))) << "no message line at all";

    // And at the design size the same message does draw.
    sp.setSize (480, 360);
    // The message set at the small size is still held and was only not drawn, so growing the panel
    // is enough to bring it back.
    const auto withMessage = paintOnly (sp);
    EXPECT_GT (pixelsUnlike (withMessage, sp.messageArea(), p[3]), 0);
}

// The padlock is looked for as ink inside lockArea. Since paintOnly leaves the name editor out,
// what is found there was drawn by the panel.
TEST (SavePanelPaint, FillOutlineAndThePadlockOnlyWhereTheNameIsFixed)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    auto& sp = b.savePanel;
    const auto& p = UiPalette::current();

    using Mode = NVBankBrowser::PanelMode;
    // The flag says whether the mode fixes the name. It stands for two results that must agree: a
    // padlock is drawn, and the name editor is read-only.
    const std::pair<Mode, bool> modes[] = {{Mode::save, true},
                                           {Mode::saveAs, false},
                                           {Mode::rename, false},
                                           {Mode::renameFolder, false},
                                           {Mode::newFolder, false},
                                           {Mode::editDescription, true}};
    for (const auto& [mode, padlock] : modes)
    {
        NVBankBrowser::PanelSetup setup;
        setup.mode = mode;
        setup.name = "Warm";
        // The same panel is opened again for each mode without a reset in between, so a padlock or
        // read-only state left from the mode before would show up here. Rename follows save for
        // that reason among others.
        b.openSavePanelIn (setup);
        ASSERT_TRUE (sp.isVisible());
        const auto image = paintOnly (sp);
        const int inked = pixelsUnlike (image, sp.lockArea, p[3]);
        // A mode without a padlock may still leave up to 20 stray pixels in the area; a drawn
        // padlock must ink more than that. The count is in the failure text, so a changed icon
        // shows how far it is from the limit.
        EXPECT_EQ (inked > 20, padlock) << "mode " << (int) mode << ": " << inked << " pixels";
        EXPECT_EQ (sp.nameEditor.isReadOnly(), padlock);
    }

    // A disabled name field shows it too.
    NVBankBrowser::PanelSetup setup;
    b.openSavePanelIn (setup);
    // Disabled and read-only are separate states of a text editor, and either one must bring up
    // the padlock. The field is enabled again afterwards so that the fill and outline are checked
    // in the panel's ordinary state.
    sp.nameEditor.setEnabled (false);
    EXPECT_GT (pixelsUnlike (paintOnly (sp), sp.lockArea, p[3]), 20);
    sp.nameEditor.setEnabled (true);

    const auto image = paintOnly (sp);
    // The point lies inside the name editor's bounds, x 12 to 442 and y 24 to 46. It shows the
    // fill only because paintOnly does not draw the editor.
    EXPECT_EQ (image.getPixelAt (240, 40), p[3]) << "fill (nothing but the panel's own paint here)";
    // The outline: 2.5 px wide from 0 to 2.5, the first pixel fully entry 23.
    EXPECT_EQ (image.getPixelAt (0, 180).withAlpha ((juce::uint8) 255), p[23]);
    // Pixels 0 and 1 are fully covered by the 2.5 px line and pixel 2 only half, so 1 is the last
    // one on this side with the pure colour. On the right the line runs from 477.5 to 480, which
    // makes 478 the first fully covered pixel.
    EXPECT_EQ (image.getPixelAt (1, 180), p[23]);
    EXPECT_EQ (image.getPixelAt (478, 180), p[23]);
}

// Checks the warning panel at its natural size and at double size, then its own paint with no
// message and with far too much of one.
TEST (WarningPanel, ButtonRowMessageLinesFillAndOutline)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& w = rig.browser->warningPanel;
    rig.browser->setSize (720, 480);
    // Centred in the 720 x 480 browser: (720 - 576) / 2 = 72 and (480 - 192) / 2 = 144. The later
    // rows hang on this size: CANCEL ends at 470 + 90 = 560, 16 from the right edge, and the
    // message area ends at 148, 8 above the buttons.
    ASSERT_EQ (w.getBounds(), Rect (72, 144, 576, 192));
    EXPECT_EQ (w.okButton.getBounds(), Rect (372, 156, 90, 24));
    EXPECT_EQ (w.cancelButton.getBounds(), Rect (470, 156, 90, 24));
    EXPECT_EQ (w.messageArea(), Rect (16, 12, 544, 136));

    // Twice the width and height must double each length, margins too: CANCEL ends at 940 + 180 =
    // 1120, which is 32 from the right edge.
    w.setSize (1152, 384);
    EXPECT_EQ (w.okButton.getBounds(), Rect (744, 312, 180, 48));
    EXPECT_EQ (w.cancelButton.getBounds(), Rect (940, 312, 180, 48));
    w.setSize (576, 192);

    const auto& p = UiPalette::current();
    // With no message the point (288, 100), which lies inside the message area, shows the bare
    // fill.
    w.message = {};
    const auto blank = paintOnly (w);
    EXPECT_EQ (blank.getPixelAt (288, 100), p[3]);
    const auto edge = blank.getPixelAt (0, 96);
    // The 1.4 px outline centred on the edge covers 0.7 of the edge pixel.
    EXPECT_NEAR (edge.getRed(), 0.7 * p[69].getRed() + 0.3 * p[3].getRed(), 3);
    EXPECT_NEAR (edge.getGreen(), 0.7 * p[69].getGreen() + 0.3 * p[3].getGreen(), 3);

    // A long question: ink in several lines, never below the fourth (4 x 12 px from the top).
    juce::String question;
    // Forty repeats make about 1840 characters, far more than four lines of 544 px can hold, so
    // the text must be cut off and not merely wrapped.
    for (int i = 0; i < 40; ++i)
        question << "Delete the folder and every preset inside it? ";
    w.message = question;
    const auto image = paintOnly (w);
    int lowest = -1;
    for (int y = 12; y < 148; ++y)
        for (int x = 16; x < 560; ++x)
            if (image.getPixelAt (x, y) != p[3])
                lowest = juce::jmax (lowest, y);
    EXPECT_GT (lowest, 12 + 2 * 12) << "more than two lines";
    EXPECT_LE (lowest, 12 + 4 * 12 + 2) << "at most four";
}

// The counters follow the editors while text is entered, without a confirm. The description
// counter shows what is left of 200 characters, the tags counter how many of 12 are used; past the
// limit the colour entry changes from 24 to 48.
TEST (SavePanelCounters, DescriptionAndTagsCountAndColour)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& sp = rig.browser->savePanel;
    const auto& p = UiPalette::current();

    // Used for both tables. In the tags table the description member holds the text for the tags
    // editor.
    struct Case
    {
        juce::String description;
        juce::String text;
        int colour;
    };
    // The first text has 200 letters plus blanks and a line break at the ends, and must count as
    // exactly 200: outer white space is trimmed before counting. One letter more gives 200 - 201 =
    // -1, so the counter goes negative instead of stopping at 0.
    const Case descriptions[] = {
        {"  " + juce::String::repeatedString ("x", 200) + "  \n", "0", 24},
        {juce::String::repeatedString ("x", 201), "-1", 48},
        {"", "200", 24},
    };
    for (const auto& c : descriptions)
    {
        sp.descriptionEditor.setText (c.description, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); // text changes arrive as messages
        EXPECT_EQ (sp.descriptionCounter.getText(), c.text);
        EXPECT_EQ (sp.descriptionCounter.findColour (juce::Label::textColourId), p[(size_t) c.colour]) << c.text;
    }

    // Builds t1 to t12 and t1 to t13, one list on the limit and one just over it. They are joined
    // with and without a space after the comma, which must make no difference.
    juce::StringArray twelve, thirteen;
    for (int i = 1; i <= 13; ++i)
    {
        if (i <= 12)
            twelve.add ("t" + juce::String (i));
        thirteen.add ("t" + juce::String (i));
    }
    // Empty and blank pieces are not tags: "a,,b," splits into four pieces, of which two count,
    // and " , ," has none. Twelve is still within the limit, so its colour stays 24.
    const Case tags[] = {
        {"a,,b,", "2 / 12", 24},
        {" , ,", "0 / 12", 24},
        {twelve.joinIntoString (","), "12 / 12", 24},
        {thirteen.joinIntoString (", "), "13 / 12", 48},
    };
    for (const auto& c : tags)
    {
        sp.tagsEditor.setText (c.description, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (sp.tagsCounter.getText(), c.text);
        EXPECT_EQ (sp.tagsCounter.findColour (juce::Label::textColourId), p[(size_t) c.colour]) << c.text;
    }
}

// Confirms SAVE AS three times with input that must be refused. The refusal has to appear in both
// message places and leave the panel open, the typed text whole and no file behind.
TEST (SavePanelConfirm, OverLongDescriptionOrTooManyTagsAreRefusedWithEverythingKept)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    auto& sp = b.savePanel;

    struct Case
    {
        juce::String description, tags, status;
    };
    const Case cases[] = {
        {juce::String::repeatedString ("d", 201), "warm", "Description is 1 character over; the strip shows 200."},
        {"fine", "a,b,c,d,e,f,g,h,i,j,k,l,m", "That is 13 tags; the limit is 12."},
        {"fine",
         "#warm",
         "A tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that "
         "started with one could never be searched for."},
    };
    for (const auto& c : cases)
    {
        b.openSavePanel (true);
        ASSERT_TRUE (sp.isVisible());
        sp.nameEditor.setText ("New One");
        sp.descriptionEditor.setText (c.description, true);
        sp.tagsEditor.setText (c.tags, true);
        // triggerClick only posts the click as a message. Without running the message loop on the
        // next line, the checks would look at the state before the confirm.
        sp.okButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (b.statusText, c.status);
        EXPECT_EQ (sp.getFieldHelp(), c.status) << "copied into the panel's message line";
        EXPECT_TRUE (sp.isVisible());
        EXPECT_EQ (sp.nameEditor.getText(), "New One");
        // The 201 characters are still there: the text is refused as it stands and not cut down to
        // 200.
        EXPECT_EQ (sp.descriptionEditor.getText(), c.description);
        EXPECT_EQ (sp.tagsEditor.getText(), c.tags);
        EXPECT_FALSE (bank.file ("New One.K4748Preset").exists()) << c.status;
    }
}

// Opens the one form in each of its six modes in turn, then checks the confirm, the change to a
// warning and the reset. Because the form is reused, each row also proves that the row before left
// nothing behind.
TEST (SavePanelModes, EachModeShowsItsFieldsHeadingFlagsAndFocusTarget)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    auto& sp = b.savePanel;
    using Mode = NVBankBrowser::PanelMode;

    struct Case
    {
        Mode mode;
        juce::String heading;
        bool fields;
        bool rename, edit, folder;
    };
    // The flags are rename, edit and folder in that order, and no row sets more than one. SAVE and
    // SAVE AS set none, while both folder modes share one flag and are told apart by their paths.
    const Case cases[] = {
        {Mode::save, "NAME (fixed - a different name is SAVE AS or RENAME)", true, false, false, false},
        {Mode::saveAs, "NAME", true, false, false, false},
        {Mode::rename, "NAME", true, true, false, false},
        {Mode::renameFolder, "RENAME FOLDER", false, false, false, true},
        {Mode::newFolder, "FOLDER NAME", false, false, false, true},
        {Mode::editDescription, "NAME (fixed - this edits the description and tags only)", true, false, true, false},
    };
    int confirmed = 0;
    for (const auto& c : cases)
    {
        NVBankBrowser::PanelSetup setup;
        setup.mode = c.mode;
        setup.name = "Warm";
        setup.description = "note";
        setup.tags = "a, b";
        setup.hint = "hint";
        setup.pendingPath = "/somewhere";
        setup.onConfirm = [&confirmed] { ++confirmed; };
        // The setup is the same in each round apart from the mode, so any difference in the checks
        // below comes from the mode.
        b.openSavePanelIn (setup);

        EXPECT_EQ (sp.nameLabel.getText(), c.heading);
        for (juce::Component* field : std::initializer_list<juce::Component*>{&sp.descriptionLabel,
                                                                              &sp.descriptionEditor,
                                                                              &sp.descriptionCounter,
                                                                              &sp.tagsLabel,
                                                                              &sp.tagsEditor,
                                                                              &sp.tagsCounter})
            EXPECT_EQ (field->isVisible(), c.fields) << c.heading;
        EXPECT_EQ (b.renamePending, c.rename);
        EXPECT_EQ (b.editDescriptionPending, c.edit);
        EXPECT_EQ (b.newFolderPending, c.folder);
        // The pending path goes to the one member that belongs to the mode; the other must be
        // empty. The newFolder row comes right after renameFolder, so it also shows that the old
        // rename path was cleared.
        EXPECT_EQ (b.renameFolderPath, c.mode == Mode::renameFolder ? "/somewhere" : "");
        EXPECT_EQ (b.newFolderParent, c.mode == Mode::newFolder ? "/somewhere" : "");
        EXPECT_EQ (sp.hintText, "hint");
        // The setup holds two tags in each round, but a folder has none: the folder modes must
        // show 0 although their tag fields are hidden.
        EXPECT_EQ (sp.tagsCounter.getText(), c.fields ? "2 / 12" : "0 / 12");
        // With the tag fields hidden the message moves up under the name editor. The distance of 4
        // holds at the design size, where lengths are not scaled.
        const auto anchor = c.fields ? sp.tagsEditor.getBottom() : sp.nameEditor.getBottom();
        EXPECT_EQ (sp.messageArea().getY(), anchor + 4) << "the message line follows the last shown field";
    }
    // Six setups were opened, but just the last one may be confirmed. A count above 1 would mean
    // that opening adds a handler instead of replacing the old one.
    sp.okButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (confirmed, 1);

    // Opening the warning closes the form; a reset brings every field back and clears the flags.
    b.showWarning ("Delete \"Warm\"?", nullptr);
    EXPECT_FALSE (sp.isVisible());
    EXPECT_TRUE (b.warningPanel.isVisible());
    EXPECT_EQ (b.warningPanel.message, "Delete \"Warm\"?");
    b.resetSavePanel();
    EXPECT_FALSE (b.warningPanel.isVisible());
    EXPECT_TRUE (sp.tagsEditor.isVisible());
    EXPECT_FALSE (b.newFolderPending);
    EXPECT_TRUE (b.renameFolderPath.isEmpty());
    EXPECT_EQ (sp.nameLabel.getText(), "NAME");
    EXPECT_FALSE (sp.nameEditor.isReadOnly());
    // The reset must drop the handler as well as the texts, or a later OK could run the confirm of
    // a form that was closed.
    EXPECT_FALSE ((bool) sp.okButton.onClick);
}

// OK, CANCEL, Return and Escape on the warning, counted through one variable: the actions add 1,
// 10 or 100, so the total tells which of them ran.
TEST (SavePanelWarning, OkHidesThenRunsTheActionCancelOnlyHides)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    auto& w = b.warningPanel;
    // Starts as true, so the later check for false passes only if the action really ran and found
    // the panel hidden.
    bool visibleDuringAction = true;
    int runs = 0;

    b.showWarning ("Delete?",
                   [&]
                   {
                       ++runs;
                       visibleDuringAction = w.isVisible();
                   });
    w.cancelButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (runs, 0);
    EXPECT_FALSE (w.isVisible());

    b.showWarning ("Delete?",
                   [&]
                   {
                       ++runs;
                       visibleDuringAction = w.isVisible();
                   });
    w.okButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (visibleDuringAction) << "hidden before the action runs";

    // An action that asks the next question replaces the running confirm safely.
    b.showWarning ("First?", [&] { b.showWarning ("Second?", [&] { runs += 10; }); });
    w.okButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.message, "Second?");
    b.setVisible (true); // only a shown browser takes keys
    // Keys act within the call, so no message loop is needed here. Return runs the second action:
    // 1 + 10 = 11. Escape below must leave it at 11, where running the third action would make
    // 111.
    EXPECT_TRUE (b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_EQ (runs, 11) << "Return confirms the warning";
    b.showWarning ("Third?", [&] { runs += 100; });
    EXPECT_TRUE (b.handleKey (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_EQ (runs, 11);
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr)) << "nothing open: Return from no list passes on";
}

//==============================================================================
TEST (SaveScrimSnapshot, QuarterSizeBlurredWithoutThePanelsAndTakenOnlyWhenNeeded)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("Alpha.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    b.rereadBank();
    const auto& p = UiPalette::current();

    // The browser without any panel, at the same quarter size: the reference picture.
    const auto plain = paintWhole (b).rescaled (180, 120, juce::Graphics::highResamplingQuality);

    EXPECT_EQ (b.scrimSnapshots, 0);
    b.openSavePanel (true);
    ASSERT_TRUE (b.saveScrim.isVisible());
    EXPECT_EQ (b.scrimSnapshots, 1);
    const auto snap = b.saveScrim.snapshot;
    ASSERT_TRUE (snap.isValid());
    EXPECT_EQ (snap.getBounds(), Rect (0, 0, 180, 120));
    EXPECT_EQ (b.saveScrim.getBounds(), b.getLocalBounds());
    EXPECT_EQ (b.saveScrim.hole, b.savePanel.getBounds());
    // A higher child index is nearer the front, so index + 1 means that no other child lies
    // between scrim and panel.
    EXPECT_EQ (b.getIndexOfChildComponent (&b.saveScrim) + 1, b.getIndexOfChildComponent (&b.savePanel)) << "right behind";

    // Inside the panel's place the snapshot shows the list under it (entry 5), not the panel (entry 3).
    const auto under = snap.getPixelAt (100, 60);
    const auto listColour = plain.getPixelAt (100, 60);
    EXPECT_NEAR (under.getRed(), listColour.getRed(), 2);
    EXPECT_NEAR (under.getGreen(), listColour.getGreen(), 2);
    EXPECT_NE (listColour, p[3]);

    // Blurred: it differs from the sharp picture along edges, but not in flat areas.
    int differing = 0;
    // Counts pixels whose red moved by more than 8, enough to leave out rounding. The check needs
    // more than 50, so an unblurred copy of the picture would fail.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 180; ++x)
            if (std::abs (snap.getPixelAt (x, y).getRed() - plain.getPixelAt (x, y).getRed()) > 8)
                ++differing;
    EXPECT_GT (differing, 50);

    // Painting never takes it again; resizing and opening or closing a panel do.
    for (int i = 0; i < 3; ++i)
        paintWhole (b);
    EXPECT_EQ (b.scrimSnapshots, 1);
    // The panel is still open, so the new size makes the old picture useless: 1440 x 960 needs one
    // of 360 x 240, and the hole must move with the panel.
    b.setSize (1440, 960);
    EXPECT_EQ (b.scrimSnapshots, 2);
    EXPECT_EQ (b.saveScrim.snapshot.getBounds(), Rect (0, 0, 360, 240));
    EXPECT_EQ (b.saveScrim.hole, b.savePanel.getBounds());
    b.showWarning ("Delete?", nullptr);
    EXPECT_EQ (b.saveScrim.hole, b.warningPanel.getBounds());
    EXPECT_EQ (b.getIndexOfChildComponent (&b.saveScrim) + 1, b.getIndexOfChildComponent (&b.warningPanel));
    // Changing from the form to the warning may take more than one snapshot, so the count is noted
    // here instead of being fixed. Later checks only ask that it does not grow.
    const int afterWarning = b.scrimSnapshots;
    EXPECT_GT (afterWarning, 2);
    b.warningPanel.cancelButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (b.saveScrim.isVisible());
    EXPECT_FALSE (b.saveScrim.snapshot.isValid()) << "released when hidden";
    EXPECT_EQ (b.scrimSnapshots, afterWarning);
    b.setSize (720, 480);
    EXPECT_EQ (b.scrimSnapshots, afterWarning) << "no snapshot while hidden";

    // Clicks on the scrim stay on it: the list under it is not what the mouse finds.
    b.openSavePanel (true);
    // The point is 5 px inside the list's top left corner, which the panel does not cover.
    // getComponentAt returns the front component there, so getting the scrim means that it takes
    // the click.
    EXPECT_EQ (b.getComponentAt (b.presetList.getBounds().getTopLeft() + juce::Point<int> (5, 5)), &b.saveScrim);
}

// Uses a scrim on its own, without browser or snapshot, so the alpha in the picture comes from the
// darkening and the shadow alone.
TEST (SaveScrimPaint, DarkeningAndTheShadowWidensWithThePanel)
{
    BrowserSaveScrim scrim;
    scrim.setSize (720, 480);
    const auto& p = UiPalette::current();

    // An empty hole casts no shadow, which leaves the flat darkening: alpha 115 of 255, about 45
    // percent. The pixels below are measured against this value.
    scrim.hole = {};
    const auto flat = paintOnly (scrim);
    EXPECT_EQ (flat.getPixelAt (10, 10).getAlpha(), 115);
    EXPECT_EQ (flat.getPixelAt (10, 10).withAlpha ((juce::uint8) 255).getRed(), p[15].getRed());

    // A 480 wide hole casts a shadow of radius 16; a 90 wide one of radius 6 (the minimum).
    EXPECT_EQ (BrowserSaveScrim::shadowRadius ({0, 0, 480, 10}), 16);
    EXPECT_EQ (BrowserSaveScrim::shadowRadius ({0, 0, 90, 10}), 6);
    EXPECT_EQ (BrowserSaveScrim::shadowRadius ({0, 0, 209, 10}), 6);

    // The left edge is at x 120, so the three pixels lie 3, 10 and 30 px outside it. They are read
    // at y 240, the middle of the hole, far from the corners.
    scrim.hole = {120, 60, 480, 360};
    const auto wide = paintOnly (scrim);
    EXPECT_GT (wide.getPixelAt (117, 240).getAlpha(), 130) << "just outside the panel's edge";
    EXPECT_GT (wide.getPixelAt (110, 240).getAlpha(), 115) << "10 px out, inside radius 16";
    EXPECT_EQ (wide.getPixelAt (90, 240).getAlpha(), 115) << "beyond the shadow";

    // Again the pixels are level with the middle, y 230. The same 10 px distance that was shaded
    // beside the wide hole must now show the flat 115.
    scrim.hole = {300, 200, 90, 60};
    const auto narrow = paintOnly (scrim);
    EXPECT_GT (narrow.getPixelAt (299, 230).getAlpha(), 130);
    EXPECT_EQ (narrow.getPixelAt (290, 230).getAlpha(), 115) << "10 px out is beyond radius 6";
}
