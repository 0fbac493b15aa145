/*
 * Checks an in-window popup menu on several levels: pure geometry, a menu inside a plain
 * component, painting into an image, and mouse and keyboard input through DesktopRig. A typical
 * test builds pages from row, segmented or keyboardPages, hands them to show with a hook, drives
 * the menu, then reads its hover, page and help line and the ids that Selections recorded.
 * Expected row indexes and pixel positions follow from the order of items in keyboardPages and
 * from the item heights 22, 18 and 7, so a change there moves many values. Tests that use
 * DesktopRig skip themselves when no display is available.
 */
#include "editor/InlineMenu.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "support/DesktopRig.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Item = InlineMenu::Item;
using Page = InlineMenu::Page;

// Without a help argument the help is "help " plus the text, so the line expected for row D is
// "help D".
Item row (int id, const juce::String& text, bool enabled = true, const juce::String& help = {})
{
    return Item (id, text, enabled, false, help.isEmpty() ? "help " + text : help);
}

// The item itself has id 0 and no text; what can be chosen comes from its segments. A segment with
// id 0 is a hidden one.
Item segmented (std::vector<InlineMenu::Segment> segments, bool enabled = true)
{
    Item item (0, {}, enabled, false, {});
    item.segments = std::move (segments);
    return item;
}

// Text widths depend on the machine's fonts, so expected widths are measured instead of written as
// numbers. A fraction is rounded up: 100.2 gives 101.
int itemWidth (const juce::String& text, float height)
{
    return static_cast<int> (std::ceil (juce::Font (height).getStringWidthFloat (text)));
}

// A window of the editor's kind: registers its palette as the editor does.
struct Window : juce::Component
{
    explicit Window (juce::Colour panel)
    {
        palette[UiPalette::menuPanel] = panel;
        // Each call copies the palette as it is at that moment into the shared
        // UiPalette::current(), so a test can change an entry after construction and still see it
        // painted. The SafePointer turns null when the window is deleted, and a late call then
        // does nothing.
        registerPaletteSource (this,
                               [weak = SafePointer<Window> (this)]
                               {
                                   if (weak != nullptr)
                                       UiPalette::current() = weak->palette;
                               });
    }
    ~Window() override
    {
        unregisterPaletteSource (this);
        prunePaletteRegistry();
    }
    UiPalette palette;
};

// Draws the component and its children straight into an image, so it works without a desktop
// window. The component needs its size first, as the image takes it.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Records every selection with the menu's state at that moment.
struct Selections
{
    // The returned function holds a pointer to this object and a reference to the menu, so both
    // must outlive its use. Each call adds one entry to both vectors, so closedWhenCalled[0]
    // belongs to ids[0].
    std::function<void (int)> hook (InlineMenu& menu)
    {
        return [this, &menu] (int id)
        {
            ids.push_back (id);
            closedWhenCalled.push_back (! menu.isVisible() && menu.getNumPages() == 0);
        };
    }
    std::vector<int> ids;
    std::vector<bool> closedWhenCalled;
};

// Page 0: a header, a disabled row, A (1), a split row (5 | hidden | 7), a separator, a link to
// page 1, C (3). Page 1: D (10), E (11).
std::vector<Page> keyboardPages()
{
    // By index the rows are 0 header, 1 disabled, 2 A, 3 split, 4 separator, 5 link and 6 C. The
    // tests expect these as hover indexes, so inserting an item shifts them.
    Page first{
        Item ("Heading"),
        row (2, "Disabled", false),
        row (1, "A"),
        segmented ({{5, "Five", false, "help five"}, {0, "Hidden", false, "help hidden"}, {7, "Seven", true, "help seven"}}),
        Item(),
        row (-101, "More"),
        row (3, "C")};
    Page second{row (10, "D"), row (11, "E")};
    return {first, second};
}
} // namespace

TEST (InlineMenu, HeightsAndWidths)
{
    const Page mixed{row (1, "One"), Item(), row (2, "Two"), Item ("Header"), row (3, "Three")};
    EXPECT_EQ (InlineMenu::sizeFor (mixed, 1000), juce::Point<int> (150, 99)) << "8 + 66 + 7 + 18";
    EXPECT_EQ (InlineMenu::sizeFor ({}, 1000), juce::Point<int> (150, 8));

    // The second argument is the width available. A long text stops at 380 when there is room, and
    // at 192, which is 200 less 8, in a narrow area.
    const juce::String longText = juce::String::repeatedString ("very long row ", 8);
    EXPECT_EQ (InlineMenu::sizeFor ({row (1, "x"), row (2, longText)}, 1000).x, 380);
    EXPECT_EQ (InlineMenu::sizeFor ({row (1, "x")}, 200).x, 150);
    EXPECT_EQ (InlineMenu::sizeFor ({row (1, longText)}, 200).x, 192);

    // A middling row: its text plus 38; a header measures in its smaller font.
    const juce::String middling = "A row of middling width here";
    EXPECT_EQ (InlineMenu::sizeFor ({row (1, middling)}, 1000).x, itemWidth (middling, 14.4f) + 38);
    EXPECT_EQ (InlineMenu::sizeFor ({Item (middling)}, 1000).x, itemWidth (middling, 12.0f) + 38);

    // Segments: the widest label plus 30, times the count, plus 4; hidden ones keep their cells.
    const auto split = segmented ({{1, "Short", false, {}}, {0, "Segment label", false, {}}, {2, "Mid one", false, {}}});
    // The widest label here belongs to the hidden segment, so hidden segments count in the cell
    // width as well as in the number of cells.
    EXPECT_EQ (InlineMenu::sizeFor ({split}, 1000).x, (itemWidth ("Segment label", 14.4f) + 30) * 3 + 4);
}

TEST (InlineMenu, PlacementInsideTheArea)
{
    const juce::Rectangle<int> area (0, 0, 800, 600);
    struct Case
    {
        juce::Point<int> size, anchor;
        juce::Rectangle<int> inside, expected;
        const char* why;
    };
    // The menu keeps 4 pixels from each edge, so the usable range is 4 to 796 across and 4 to 596
    // down. From x 700 it is pulled to 796 - 150 = 646. A height of 400 at y 300 would end at 700,
    // or start at -100 when opened upwards, so it settles at 596 - 400 = 196 and steps 4 aside:
    // 100 + 4 = 104 on the right, or 700 - 4 - 150 = 546 on the left.
    const std::vector<Case> cases{
        {{150, 99}, {100, 100}, area, {100, 100, 150, 99}, "opens at the anchor"},
        {{150, 99}, {700, 100}, area, {646, 100, 150, 99}, "pulled left of the right edge less 4"},
        {{150, 99}, {100, 550}, area, {100, 451, 150, 99}, "opens upwards, bottom edge at the anchor"},
        {{150, 99}, {100, 497}, area, {100, 497, 150, 99}, "just fits below"},
        {{150, 400}, {100, 300}, area, {104, 196, 150, 400}, "fits neither way: to the right of the anchor"},
        {{150, 400}, {700, 300}, area, {546, 196, 150, 400}, "fits neither way: to the left of the anchor"},
        {{150, 400}, {150, 300}, {0, 0, 300, 600}, {146, 196, 150, 400}, "no room beside: x stays"},
        {{150, 700}, {100, 300}, area, {104, 4, 150, 700}, "taller than the area: held 4 below the top"},
        {{150, 99}, {-20, -30}, area, {4, 4, 150, 99}, "raised to the area's edges plus 4"},
        {{150, 99}, {60, 60}, {50, 50, 400, 300}, {60, 60, 150, 99}, "an offset area"},
    };
    // In the area 300 wide, the right side would end at 150 + 4 + 150 = 304, past 296, and the
    // left side would start at -4, so x keeps its pulled-in value 296 - 150 = 146.
    for (const auto& c : cases)
        EXPECT_EQ (InlineMenu::placement (c.size, c.anchor, c.inside), c.expected) << c.why;
}

TEST (InlineMenu, SegmentCellsShareTheWidth)
{
    // A width of 200 less 2 at each side leaves 196. 196 / 3 is 65, and the left-over pixel goes
    // to the last cell, so the cells end exactly at 198.
    const int expectedX[] = {2, 67, 132};
    const int expectedW[] = {65, 65, 66};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (InlineMenu::cellBounds (i, 3, 200, 30, 22), juce::Rectangle<int> (expectedX[i], 30, expectedW[i], 22));
    EXPECT_EQ (InlineMenu::cellBounds (0, 1, 150, 0, 22), juce::Rectangle<int> (2, 0, 146, 22));
}

TEST (InlineMenu, ShowCloseAndPages)
{
    juce::Component parent;
    parent.setSize (800, 600);
    InlineMenu menu;
    std::vector<juce::String> help;
    menu.onHelpLine = [&help] (const juce::String& s) { help.push_back (s); };

    // With no pages nothing happens at all.
    menu.show (parent, {10, 10}, parent.getLocalBounds(), {}, [] (int) { FAIL(); });
    EXPECT_EQ (menu.getParentComponent(), nullptr);
    EXPECT_FALSE (menu.isVisible());

    Selections chosen;
    menu.show (parent, {120, 80}, parent.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (menu.getBackdrop().isVisible());
    EXPECT_EQ (menu.getBackdrop().getBounds(), parent.getLocalBounds());
    // A higher child index is drawn in front. The backdrop sits directly behind the menu, so it
    // can catch clicks beside the menu but not those on it.
    EXPECT_EQ (parent.getIndexOfChildComponent (&menu), parent.getNumChildComponents() - 1) << "menu in front";
    EXPECT_EQ (parent.getIndexOfChildComponent (&menu.getBackdrop()), parent.getNumChildComponents() - 2);
    EXPECT_EQ (menu.getPosition(), juce::Point<int> (120, 80));
    EXPECT_EQ (menu.getHeight(), 8 + 18 + 22 * 5 + 7);
    EXPECT_EQ (menu.getLastOpeningPoint(), juce::Point<int> (120, 80));

    menu.setPage (1);
    EXPECT_EQ (menu.getCurrentPage(), 1);
    EXPECT_EQ (menu.getHeight(), 8 + 44);
    // back() on an empty vector is undefined, so the test stops here if no line arrived. Changing
    // the page sends an empty line.
    ASSERT_FALSE (help.empty());
    EXPECT_EQ (help.back(), "");
    menu.setPage (2);
    menu.setPage (-1);
    EXPECT_EQ (menu.getCurrentPage(), 1) << "out of range pages are ignored";

    const auto helpCount = help.size();
    menu.close();
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.getBackdrop().isVisible());
    EXPECT_EQ (menu.getNumPages(), 0);
    EXPECT_EQ (menu.getCurrentPage(), 0);
    EXPECT_EQ (help.size(), helpCount) << "close sends no help line";
    EXPECT_TRUE (chosen.ids.empty());
    EXPECT_EQ (menu.getLastOpeningPoint(), juce::Point<int> (120, 80)) << "kept for the browser";

    // A key with no pages is not used; a backdrop click closes without a selection.
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    menu.show (parent, {5, 5}, parent.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    menu.getBackdrop().onClick();
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (chosen.ids.empty());
}

TEST (InlineMenu, PanelFillIsTheEntryOfItsWindowsPalette)
{
    // Both windows exist at once with different panel colours, so a menu that took the palette of
    // whichever window registered last would fail in the first one.
    Window first (juce::Colour (0xFF102030)), second (juce::Colour (0xFF405060));
    second.palette[UiPalette::hoveredMenuFill] = juce::Colour (0xFF00FF00);
    first.setSize (400, 300);
    second.setSize (400, 300);

    InlineMenu menu;
    Page page{row (1, "One"), segmented ({{1, "L", false, {}}, {0, "Hidden", false, {}}, {2, "R", false, {}}})};
    menu.show (second, {10, 10}, second.getLocalBounds(), {page}, nullptr);
    auto image = render (menu);
    // Rows start 4 below the top, so y 2 shows the panel fill with no row over it.
    EXPECT_EQ (image.getPixelAt (menu.getWidth() / 2, 2), juce::Colour (0xFF405060));

    menu.show (first, {10, 10}, first.getLocalBounds(), {page}, nullptr);
    EXPECT_EQ (menu.getParentComponent(), &first);
    image = render (menu);
    EXPECT_EQ (image.getPixelAt (menu.getWidth() / 2, 2), juce::Colour (0xFF102030));

    // The hovered row's highlight, from the same palette.
    first.palette[UiPalette::hoveredMenuFill] = juce::Colour (0xFF00FF00);
    menu.mouseMove (testsupport::mouseEventFor (menu, {40.0f, 10.0f}));
    ASSERT_EQ (menu.getHoverIndex(), 0);
    EXPECT_EQ (render (menu).getPixelAt (4, 4 + 2), juce::Colour (0xFF00FF00));
    menu.mouseExit (testsupport::mouseEventFor (menu, {-5.0f, -5.0f}));

    // The hidden segment's cell shows nothing but the panel.
    const auto cell = InlineMenu::cellBounds (1, 3, menu.getWidth(), 4 + 22, 22);
    // image was rendered before the hover, so the highlight is not in it. The split row starts at
    // 4 + 22 = 26. ASSERT stops at the first wrong pixel instead of reporting hundreds.
    for (int y = cell.getY(); y < cell.getBottom(); ++y)
        for (int x = cell.getX(); x < cell.getRight(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xFF102030)) << x << "," << y;
    menu.close();
}

TEST (InlineMenu, MouseHoverChooseAndBackdrop)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Window window (juce::Colour (0xFF303030));
    DesktopRig rig (window, {50, 50, 800, 600});
    InlineMenu menu;
    std::vector<juce::String> help;
    menu.onHelpLine = [&help] (const juce::String& s) { help.push_back (s); };

    // Rows from y 4: header 4..21, disabled 22..43, A 44..65, split 66..87, separator 88..94,
    // link 95..116, C 117..138.
    Selections chosen;
    // In the window's coordinates. The menu is 143 high and fits below y 100, so it opens exactly
    // here and onMenu can add this point to positions inside the menu.
    const juce::Point<int> at (100, 100);
    menu.show (window, at, window.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    const auto onMenu = [&] (int x, int y) { return at + juce::Point<int> (x, y); };

    rig.moveTo (onMenu (40, 50));
    EXPECT_EQ (menu.getHoverIndex(), 2);
    EXPECT_EQ (help.back(), "help A");
    rig.moveTo (onMenu (40, 30));
    EXPECT_EQ (menu.getHoverIndex(), -1) << "disabled rows are not hovered";
    EXPECT_EQ (help.back(), "");
    rig.moveTo (onMenu (40, 10));
    EXPECT_EQ (menu.getHoverIndex(), -1) << "nor headers";

    // Clicks on the header, the disabled row and the separator do nothing.
    for (const int y : {10, 30, 91})
        rig.click (onMenu (40, y));
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (chosen.ids.empty());

    // The page link opens page 1; its row D is chosen once, with the menu already closed.
    rig.click (onMenu (40, 100));
    EXPECT_EQ (menu.getCurrentPage(), 1);
    EXPECT_TRUE (menu.isVisible());
    // Page 1 starts with D at y 4 to 25, so the point that lay on the header of page 0 now picks
    // id 10.
    rig.click (onMenu (40, 10));
    ASSERT_EQ (chosen.ids, std::vector<int> ({10}));
    EXPECT_TRUE (chosen.closedWhenCalled[0]);
    EXPECT_FALSE (menu.getBackdrop().isVisible());

    // A backdrop click closes with no selection.
    menu.show (window, at, window.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    rig.click ({700, 500});
    EXPECT_FALSE (menu.isVisible());
    EXPECT_EQ (chosen.ids.size(), 1u);

    // A hook may open the next menu at once.
    std::vector<int> second;
    menu.show (window,
               at,
               window.getLocalBounds(),
               keyboardPages(),
               [&] (int id)
               {
                   second.push_back (id);
                   menu.show (
                       window, at, window.getLocalBounds(), {{row (40, "Next")}}, [&second] (int i) { second.push_back (i); });
               });
    // y 120 falls on C, id 3. The hook shows the next menu while the click is still being handled,
    // so closing has to come before the hook call; closing afterwards would hide the new menu.
    rig.click (onMenu (40, 120));
    EXPECT_EQ (second, std::vector<int> ({3}));
    EXPECT_TRUE (menu.isVisible());
    rig.click (onMenu (40, 10));
    EXPECT_EQ (second, std::vector<int> ({3, 40}));
    EXPECT_FALSE (menu.isVisible());
}

TEST (InlineMenu, SegmentsByMouseInATwoHundredPixelMenu)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Window window (juce::Colour (0xFF303030));
    // A window 208 wide holds the menu to 208 - 8 = 200, which makes the cells 65, 65 and 66 wide.
    DesktopRig rig (window, {50, 50, 208, 400});
    InlineMenu menu;
    std::vector<juce::String> help;
    menu.onHelpLine = [&help] (const juce::String& s) { help.push_back (s); };

    Selections chosen;
    const Page page{segmented (
        {{5, "Segment one", false, "first"}, {0, "Segment two", false, "hidden"}, {7, "Segment three", true, "third"}})};
    menu.show (window, {4, 20}, window.getLocalBounds(), {page}, chosen.hook (menu));
    ASSERT_EQ (menu.getWidth(), 200);
    const auto at = [&] (int x) { return menu.getPosition() + juce::Point<int> (x, 10); };

    struct Case
    {
        int x, row, segment;
    };
    // These are the first and last pixels of each part: 2 to 66 is the first cell, 67 to 131 the
    // hidden one and 132 to 197 the last, with 1 and 198 in the side margins. Where no segment can
    // be chosen, the row does not count as hovered either, so both values are -1.
    const Case cases[] = {
        {1, -1, -1}, {2, 0, 0}, {66, 0, 0}, {67, -1, -1}, {131, -1, -1}, {132, 0, 2}, {197, 0, 2}, {198, -1, -1}};
    for (const auto& c : cases)
    {
        rig.moveTo (at (c.x));
        EXPECT_EQ (menu.getHoverIndex(), c.row) << c.x;
        EXPECT_EQ (menu.getHoverSegment(), c.segment) << c.x;
    }
    rig.moveTo (at (150));
    EXPECT_EQ (help.back(), "third");

    rig.click (at (100));
    EXPECT_TRUE (chosen.ids.empty()) << "the hidden segment cannot be chosen";
    rig.click (at (150));
    EXPECT_EQ (chosen.ids, std::vector<int> ({7}));
}

TEST (InlineMenu, SecondShowReplacesPagesAndHook)
{
    juce::Component parent;
    parent.setSize (800, 600);
    InlineMenu menu;
    Selections first, second;
    menu.show (parent, {10, 10}, parent.getLocalBounds(), keyboardPages(), first.hook (menu));
    menu.show (parent, {300, 200}, parent.getLocalBounds(), {{row (42, "Only")}}, second.hook (menu));
    EXPECT_EQ (menu.getNumPages(), 1);
    EXPECT_EQ (menu.getPosition(), juce::Point<int> (300, 200));
    EXPECT_EQ (parent.getNumChildComponents(), 2) << "backdrop and menu added once";

    // Down hovers the only row, so that Return has something to choose. That choice closes the
    // menu, which is why the second Return is reported as unused.
    menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (first.ids.empty());
    EXPECT_EQ (second.ids, std::vector<int> ({42}));
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (second.ids.size(), 1u);
}

TEST (InlineMenu, HoveredSegmentStaysBetweenSplitRowsWhileValid)
{
    juce::Component parent;
    parent.setSize (800, 600);
    InlineMenu menu;
    const Page page{segmented ({{1, "a", false, {}}, {2, "b", false, {}}, {3, "c", false, {}}}),
                    segmented ({{4, "d", false, {}}, {0, "hidden", false, {}}, {6, "f", false, {}}}),
                    segmented ({{0, "none", false, {}}, {0, "none", false, {}}}),
                    segmented ({{7, "g", false, {}}, {8, "h", false, {}}, {9, "i", false, {}}}, false)};
    menu.show (parent, {10, 10}, parent.getLocalBounds(), {page}, nullptr);

    using K = juce::KeyPress;
    struct Step
    {
        int key, row, segment;
    };
    // Each step starts from the state the last one left. A vertical move keeps the segment index
    // if that segment is visible in the new row, and otherwise takes the first visible one: Down
    // from row 0, segment 1 gives row 1, segment 0, while Up from row 1, segment 2 gives row 0,
    // segment 2.
    const Step steps[] = {
        {K::downKey, 0, 0},
        {K::rightKey, 0, 1},
        {K::downKey, 1, 0}, // its middle segment is hidden: the first one
        {K::rightKey, 1, 2},
        {K::upKey, 0, 2}, // valid above: it stays
        {K::downKey, 1, 2},
        {K::downKey, 1, 2}, // a row of hidden segments and a disabled row are skipped: nowhere to go
    };
    for (const auto& s : steps)
    {
        menu.keyPressed (K (s.key));
        EXPECT_EQ (menu.getHoverIndex(), s.row);
        EXPECT_EQ (menu.getHoverSegment(), s.segment);
    }
}

// In the Focus group, which runs alone: another test's new window would take the display's focus.
TEST (FocusInlineMenu, KeyboardWithRealFocus)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Window window (juce::Colour (0xFF303030));
    DesktopRig rig (window, {50, 50, 800, 600});
    InlineMenu menu;
    std::vector<juce::String> help;
    menu.onHelpLine = [&help] (const juce::String& s) { help.push_back (s); };
    Selections chosen;
    menu.show (window, {100, 100}, window.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    // Focus can arrive later through the message loop, so the test waits for it; keys sent too
    // early could miss the menu.
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return menu.hasKeyboardFocus (false); })) << "show gives the menu focus";

    using K = juce::KeyPress;
    struct Step
    {
        K key;
        // Whether the key counts as handled. It can be true although nothing moved, as with Up in
        // the first step.
        bool used;
        int page, row, segment;
        const char* help; // nullptr: not checked
        const char* why;
    };
    const K shiftEscape (K::escapeKey, juce::ModifierKeys::shiftModifier, 0);
    // The steps form one walk, so inserting or removing one changes where the next begins. A page
    // change clears the hover in both directions. Home and End go to the first and last selectable
    // rows, 2 and 6 on page 0.
    const std::vector<Step> steps{
        {K (K::upKey), true, 0, -1, -1, nullptr, "Up with nothing hovered does nothing"},
        {K (K::returnKey), false, 0, -1, -1, nullptr, "Return with nothing hovered"},
        {K (K::rightKey), false, 0, -1, -1, nullptr, "Right with nothing hovered"},
        {K (K::downKey), true, 0, 2, -1, "help A", "Down skips the header and the disabled row"},
        {K (K::upKey), true, 0, 2, -1, nullptr, "nothing selectable above: the hover stays"},
        {K (K::downKey), true, 0, 3, 0, "help five", "the split row hovers its first segment"},
        {K (K::rightKey), true, 0, 3, 2, "help seven", "Right skips the hidden segment"},
        {K (K::rightKey), false, 0, 3, 2, nullptr, "no segment further right"},
        {K (K::leftKey), true, 0, 3, 0, "help five", "Left skips it too"},
        {K (K::leftKey), false, 0, 3, 0, nullptr, "no segment to the left, already on page 0"},
        {K (K::downKey), true, 0, 5, -1, "help More", "Down skips the separator"},
        {K (K::rightKey), true, 1, -1, -1, "", "Right on a page link opens the page"},
        {K (K::endKey), true, 1, 1, -1, "help E", "End"},
        {K (K::homeKey), true, 1, 0, -1, "help D", "Home"},
        {K (K::leftKey), true, 0, -1, -1, "", "Left goes back to page 0"},
        {K (K::leftKey), false, 0, -1, -1, nullptr, "already there"},
        {K (K::endKey), true, 0, 6, -1, "help C", "End from nothing"},
        {K (K::upKey), true, 0, 5, -1, nullptr, "Up"},
        {K (K::returnKey), true, 1, -1, -1, nullptr, "Return on a page link opens it"},
        {K (K::leftKey), true, 0, -1, -1, nullptr, ""},
        {K (K::homeKey), true, 0, 2, -1, nullptr, "Home"},
        {K (K::downKey), true, 0, 3, 0, nullptr, ""},
        {K (K::rightKey), true, 0, 3, 2, nullptr, ""},
        {K (K::upKey), true, 0, 2, -1, nullptr, ""},
        {K (K::downKey), true, 0, 3, 0, nullptr, "back on the split row from a plain one: its first segment"},
        {shiftEscape, false, 0, 3, 0, nullptr, "Shift+Escape is not Escape"},
        {K ('x'), false, 0, 3, 0, nullptr, "other keys"},
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ (rig.key (s.key), s.used) << s.why;
        EXPECT_EQ (menu.getCurrentPage(), s.page) << s.why;
        EXPECT_EQ (menu.getHoverIndex(), s.row) << s.why;
        EXPECT_EQ (menu.getHoverSegment(), s.segment) << s.why;
        // An empty string is a real expectation, a cleared help line, whereas nullptr skips the
        // check.
        if (s.help != nullptr)
        {
            EXPECT_EQ (help.back(), juce::String (s.help)) << s.why;
        }
    }
    EXPECT_TRUE (chosen.ids.empty());

    // The walk ended on the split row with its first segment hovered, id 5, and that is what
    // Return chooses.
    EXPECT_TRUE (rig.key (K (K::returnKey)));
    EXPECT_EQ (chosen.ids, std::vector<int> ({5}));
    EXPECT_TRUE (chosen.closedWhenCalled[0]);

    menu.show (window, {100, 100}, window.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return menu.hasKeyboardFocus (false); }));
    // Down lands on A, id 1, so the new show started without the old hover on row 3.
    rig.key (K (K::downKey));
    EXPECT_TRUE (rig.key (K (K::returnKey)));
    EXPECT_EQ (chosen.ids, std::vector<int> ({5, 1}));

    menu.show (window, {100, 100}, window.getLocalBounds(), keyboardPages(), chosen.hook (menu));
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return menu.hasKeyboardFocus (false); }));
    EXPECT_TRUE (rig.key (K (K::escapeKey)));
    EXPECT_FALSE (menu.isVisible());
    // The count stays at the two earlier choices, so Escape closed the menu without calling the
    // hook.
    EXPECT_EQ (chosen.ids.size(), 2u);
}
