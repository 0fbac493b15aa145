/*
 * Checks the card of mouse and modifier-key gestures: its content, measured size, font fitting,
 * legend, closing and painting. Expected sizes are rebuilt here from string widths and row
 * heights, then compared with what measure and preferredSize return. The card keeps the font
 * height and legend split that preferredSize chose, so the tests read them straight after that
 * call and before the next one. Only the click test needs a display; painting is checked in an
 * off-screen image.
 */
#include "editor/ModKeysCard.h"
#include "editor/ModKeysRows.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Card = ModKeysCard;

float width (const juce::String& text, float f)
{
    return juce::Font (f).getStringWidthFloat (text);
}

// The literal is split on purpose: a hex escape takes in every hex digit that follows, so an
// unbroken "\x972" would be read as one escape.
const juce::String times2 (juce::CharPointer_UTF8 ("\xc3\x97"
                                                   "2"));

// Rounds up to whole pixels: 14.4 x 1.4 = 20.16 gives 21, and 12 x 1.4 = 16.8 gives 17.
int rowsOf (float f)
{
    return static_cast<int> (std::ceil (f * 1.4f));
}

// Neither entry uses a click, so this card has a footer but no legend. The size test later turns
// one entry into a click to see the legend appear.
Card::Rows dragOnly()
{
    return {{{"Knobs", {{Card::ctrlAlso, Card::drag, {}, "Fine adjust"}, {Card::shift, Card::drag, "on DRIVE", "Trim follows"}}}},
            "Footer line"};
}
} // namespace

TEST (ModKeysCard, EditorContentAndLegendOrder)
{
    Card card;
    EXPECT_EQ (card.getFooter(), "Or map a MIDI controller: gear menu, MIDI.");

    card.setRows (modKeysRows());
    ASSERT_EQ (card.getSections().size(), 2u);
    EXPECT_EQ (card.getSections()[0].title, "Knobs");
    EXPECT_EQ (card.getSections()[0].entries.size(), 5u);
    EXPECT_EQ (card.getSections()[1].title, "Everything else");
    EXPECT_EQ (card.getSections()[1].entries[0].detail, "on the help line");
    EXPECT_EQ (card.getFooter(), "Or map a MIDI controller: gear menu, MIDI.");
    EXPECT_EQ (card.legendTitles(), juce::StringArray ({"Left click", "Right click", "Twice"}));

    // Five rows, the title band, margins, the half row, the legend row and the footer row.
    const auto size = card.measure (14.4f);
    // The sections stand side by side, so only the taller one's five rows count. With r = 21 the
    // sum is 105 + 20 + 28 + 10 + 21 + 21 = 205, the half row being cut to 10.
    const int r = rowsOf (14.4f);
    EXPECT_EQ (card.getRowHeight(), 21);
    EXPECT_EQ (card.getTitleHeight(), 20);
    EXPECT_EQ (size.y, 5 * r + 20 + 28 + r / 2 + r + r);
}

TEST (ModKeysCard, GestureWidthsNameBothCtrlBits)
{
    const float f = 14.4f;
    const float space = width (" ", f);
    const float ctrlDrag = width ("Ctrl", f) + space + width ("Drag", f);

    struct Case
    {
        Card::Entry entry;
        float expected;
    };
    // Either Ctrl bit alone shows one "Ctrl", and both together show two. A mouse symbol counts as
    // its letter plus 1.1 times the font height, which is 15.84 at 14.4. Parts are joined by one
    // space, with none after the last.
    const Case cases[] = {
        {{Card::ctrl, Card::drag, {}, {}}, ctrlDrag},
        {{Card::ctrlAlso, Card::drag, {}, {}}, ctrlDrag},
        {{Card::ctrl | Card::ctrlAlso, Card::drag, {}, {}}, 2 * (width ("Ctrl", f) + space) + width ("Drag", f)},
        {{Card::shift | Card::alt, Card::held, {}, {}}, width ("Shift", f) + width ("Alt", f) + 2 * space + width ("held", f)},
        {{0, Card::click, {}, {}}, width ("L", f) + 1.1f * f},
        {{0, Card::rightClick, "and drag", {}}, width ("R", f) + 1.1f * f + space + width ("and drag", f)},
        {{0, Card::doubleClick, {}, {}}, width ("L", f) + 1.1f * f + space + width (times2, f)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Card::gestureWidth (c.entry, f), c.expected, 1.0e-3f) << c.entry.modifiers << " " << c.entry.mouse;
}

TEST (ModKeysCard, MeasuredSizes)
{
    Card card;
    const float f = 14.4f;
    const int r = rowsOf (f);

    // One drag row, no footer: the row is gap + gesture + action wide.
    card.setRows ({{{"T", {{0, Card::drag, {}, "Go"}}}}, {}});
    auto size = card.measure (f);
    // The width is rounded up before the margins of 28 are added; rounding in another order could
    // differ by a pixel.
    EXPECT_EQ (size.x, static_cast<int> (std::ceil (12.0f + width ("Drag", f) + width ("Go", f))) + 28);
    EXPECT_EQ (size.y, r + 20 + 28) << "no legend and no footer: no half row";

    // A title wider than its rows sets the section's width.
    const juce::String title = "A section title far wider than its one short row";
    card.setRows ({{{title, {{0, Card::drag, {}, "Go"}}}}, {}});
    // Titles are measured at a fixed 12, even when the rows use 14.4.
    EXPECT_EQ (card.measure (f).x, static_cast<int> (std::ceil (width (title, 12.0f))) + 28);

    // Drag gestures only: no legend, so one row shorter; the half row stays for the footer.
    card.setRows (dragOnly());
    EXPECT_TRUE (card.legendTitles().isEmpty());
    size = card.measure (f);
    // With r = 21 this is 42 + 20 + 28 + 10 + 21 = 121; the legend row that a single click entry
    // brings in below makes it 142.
    EXPECT_EQ (size.y, 2 * r + 20 + 28 + r / 2 + r);
    auto withClick = dragOnly();
    withClick.sections[0].entries[1].mouse = Card::click;
    card.setRows (withClick);
    EXPECT_EQ (card.legendTitles(), juce::StringArray ({"Left click"}));
    EXPECT_EQ (card.measure (f).y, size.y + r);

    // Two sections side by side, with the gap between them.
    card.setRows ({{{"One", {{0, Card::drag, {}, "a"}}}, {"Two", {{0, Card::held, {}, "b"}}}}, {}});
    // A section is as wide as its title or its widest row, whichever is larger. The sum of both
    // sections and the gap of 24 is rounded up once, not per section.
    const float first = juce::jmax (width ("One", 12.0f), 12.0f + width ("Drag", f) + width ("a", f));
    const float second = juce::jmax (width ("Two", 12.0f), 12.0f + width ("held", f) + width ("b", f));
    EXPECT_EQ (card.measure (f).x, static_cast<int> (std::ceil (first + second + 24.0f)) + 28);
}

TEST (ModKeysCard, FontShrinksInTenthsAndStopsAtTwelve)
{
    Card card;
    card.setRows (modKeysRows());

    const auto big = card.preferredSize ({0, 0, 1442, 643});
    EXPECT_FLOAT_EQ (card.getFontHeight(), 14.4f);
    // The result is a size placed at the origin; positioning the card is left to placeIn.
    EXPECT_EQ (big.getPosition(), juce::Point<int> (0, 0));

    // An area that 13.0 just fits and 13.1 does not.
    const auto at13 = card.measure (13.0f);
    const auto at131 = card.measure (13.1f);
    // If both fonts measured the same, 13.1 would fit as well and the check for 13.0 would prove
    // nothing.
    ASSERT_TRUE (at131.x > at13.x || at131.y > at13.y);
    // The fit keeps 16 px of each dimension free, so adding 16 leaves exactly the size measured at
    // 13.0.
    const auto fitted = card.preferredSize ({0, 0, at13.x + 16, at13.y + 16});
    EXPECT_NEAR (card.getFontHeight(), 13.0f, 1.0e-5f);
    EXPECT_EQ (fitted.getWidth(), at13.x);
    EXPECT_EQ (fitted.getHeight(), at13.y);

    // Nothing fits: laid out at 12.0, larger than the area.
    const auto tiny = card.preferredSize ({0, 0, 120, 80});
    EXPECT_FLOAT_EQ (card.getFontHeight(), 12.0f);
    EXPECT_EQ (card.getRowHeight(), 17);
    EXPECT_GT (tiny.getWidth(), 120);
    EXPECT_GT (tiny.getHeight(), 80);
    EXPECT_EQ (card.preferredSize ({0, 0, 10, 10}).getWidth(), tiny.getWidth()) << "areas of 16 or less count as empty";

    // The editor's placement: centred on its design area.
    card.placeIn ({0, 0, 1442, 643});
    // Half of 1442 is 721 and half of 643 is cut to 321. The backdrop covers the whole area, not
    // just the card.
    EXPECT_EQ (card.getX(), 721 - card.getWidth() / 2);
    EXPECT_EQ (card.getY(), 321 - card.getHeight() / 2);
    EXPECT_EQ (card.getBackdrop().getBounds(), juce::Rectangle<int> (0, 0, 1442, 643));
}

TEST (ModKeysCard, WideLegendSplitsOverTwoLines)
{
    Card card;
    // The rows are kept very short so that the legend, not a section, sets the card's width.
    card.setRows ({{{"S", {{0, Card::click, {}, "a"}, {0, Card::rightClick, {}, "b"}, {0, Card::doubleClick, {}, "c"}}}}, {}});

    // Item widths and the best split, worked out here.
    const auto items = [] (float f)
    {
        const float space = width (" ", f);
        return std::vector<float>{width ("L", f) + 1.1f * f + space + width ("Left click", f),
                                  width ("R", f) + 1.1f * f + space + width ("Right click", f),
                                  width (times2, f) + space + width ("Twice", f)};
    };
    const auto oneLine = [&] (float f)
    {
        const auto w = items (f);
        // Three items on one line have two gaps of 1.2 times the font height, hence 2.4.
        return w[0] + w[1] + w[2] + 2.4f * f;
    };

    const int singleAt12 = card.measure (12.0f).x;
    ASSERT_EQ (singleAt12, static_cast<int> (std::ceil (oneLine (12.0f))) + 28) << "the legend is the widest line";

    // Less the 16 px kept free, this area is one pixel narrower than the one-line legend at the
    // smallest font, so the legend has to split.
    const auto size = card.preferredSize ({0, 0, singleAt12 + 15, 400});
    const float f = card.getFontHeight();
    const auto w = items (f);
    // The split is the number of items on the first line, and 0 means a single line. Each
    // candidate is as wide as its longer line, the narrower one wins, and a tie goes to 1. The
    // widths use the font chosen by the fit, so it must be read after preferredSize.
    const float split1 = juce::jmax (w[0], w[1] + w[2] + 1.2f * f);
    const float split2 = juce::jmax (w[0] + w[1] + 1.2f * f, w[2]);
    EXPECT_EQ (card.getLegendSplit(), split1 <= split2 ? 1u : 2u);
    EXPECT_LE (size.getWidth(), singleAt12 - 1);
    const int r = rowsOf (f);
    EXPECT_EQ (size.getHeight(), 3 * r + 20 + 28 + r / 2 + 2 * r) << "the legend takes two rows";

    // With room for one line the legend stays on one.
    card.preferredSize ({0, 0, 2000, 400});
    EXPECT_EQ (card.getLegendSplit(), 0u);
}

TEST (ModKeysCard, ClosesOnceOnAnyClick)
{
    juce::Component parent;
    parent.setSize (800, 600);
    Card card;
    int closes = 0;
    card.onClose = [&closes] { ++closes; };
    card.close();
    EXPECT_EQ (closes, 0) << "a hidden card calls no hook";

    // The backdrop is added before the card so that it lies behind it; show must keep this order,
    // with the card at index 1.
    parent.addChildComponent (card.getBackdrop());
    parent.addChildComponent (card);
    card.setRows (modKeysRows());
    card.placeIn (parent.getLocalBounds());
    card.show();
    EXPECT_TRUE (card.isVisible());
    EXPECT_TRUE (card.getBackdrop().isVisible());
    EXPECT_EQ (parent.getIndexOfChildComponent (&card), 1);

    // The checks above have already run at this point, so without a display only the clicking part
    // is skipped.
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "clicks need a display";

    DesktopRig rig (parent, {40, 40, 800, 600});
    rig.click (card.getBounds().getCentre());
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (card.isVisible());
    EXPECT_FALSE (card.getBackdrop().isVisible());
    // Card and backdrop are both hidden now, so neither another click on the same spot nor a
    // direct close may call the hook again.
    rig.click (card.getBounds().getCentre());
    card.close();
    EXPECT_EQ (closes, 1);

    card.show();
    rig.click ({5, 5});
    EXPECT_EQ (closes, 2) << "a click on the backdrop";
    EXPECT_FALSE (card.isVisible());
}

TEST (ModKeysCard, ShowGivesTheBackdropToTheCardsParent)
{
    juce::Component parent;
    Card card;
    parent.addChildComponent (card);
    // The backdrop has no parent yet, so show has to insert it beneath the card, which moves the
    // card from index 0 to 1.
    card.show();
    EXPECT_EQ (card.getBackdrop().getParentComponent(), &parent);
    EXPECT_EQ (parent.getIndexOfChildComponent (&card), 1) << "the card stays in front";
}

TEST (ModKeysCard, PaintsWithItsWindowsPalette)
{
    struct Window : juce::Component
    {
        Window()
        {
            palette[UiPalette::menuPanel] = juce::Colour (0xFF223344);
            palette[UiPalette::separator] = juce::Colour (0xFFFF0000);
            // The source copies this window's palette into the shared current one. It holds only a
            // SafePointer, so it does nothing once the window is gone.
            registerPaletteSource (this,
                                   [weak = SafePointer<Window> (this)]
                                   {
                                       if (weak != nullptr)
                                           UiPalette::current() = weak->palette;
                                   });
        }
        ~Window() override
        {
            // The registry outlives this test, so the window takes its source out again before it
            // is destroyed.
            unregisterPaletteSource (this);
            prunePaletteRegistry();
        }
        UiPalette palette;
    } window;
    window.setSize (1442, 643);

    Card card;
    // The card is added without being shown, since paintEntireComponent draws it off-screen
    // anyway. It must be a child of the window for the window's palette to apply.
    window.addChildComponent (card);
    card.setRows (modKeysRows());
    card.placeIn (window.getLocalBounds());

    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    {
        juce::Graphics g (image);
        card.paintEntireComponent (g, false);
    }
    // Row 4 lies in the 14 px top margin, where nothing but the panel colour is drawn.
    EXPECT_EQ (image.getPixelAt (card.getWidth() / 2, 4), juce::Colour (0xFF223344));

    // The separator between the two sections, in the separator colour.
    // A 1 px line on a fractional x covers parts of two columns.
    int redColumns = 0;
    // Row 24 runs through the title band. The panel has less red than green (34 against 51), while
    // a half-covered separator pixel has about 144 against 25, well over the limit of 40. However
    // the line is shared between two columns, one gets at least half of it, so at least one column
    // counts.
    for (int x = 0; x < card.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, 14 + 10);
        if (c.getRed() - c.getGreen() > 40)
            ++redColumns;
    }
    EXPECT_GE (redColumns, 1);
    EXPECT_LE (redColumns, 2);
}
