/*
 * Draws three gallery pages: a header bar in several states, a pair of inline menus and a pair of
 * shortcut cards. A page builds real components off screen, puts them in the wanted state through
 * their public calls and fake mouse moves, and paints them one at a time onto a plain background
 * image. State has to be set before painting, because nothing is repainted later. The menu and
 * card pages also replace the shared UiPalette with one made from the theme, and that change stays
 * in force after they return. The objects at the bottom tie page names to these functions during
 * static initialisation.
 */
#include "Gallery.h"
#include "editor/HeaderBar.h"
#include "editor/InlineMenu.h"
#include "editor/ModKeysCard.h"
#include "editor/ModKeysRows.h"
#include "editor/UiPalette.h"
#include "support/MouseEvents.h"

namespace
{
juce::Image blankPage (juce::Colour background, int width, int height)
{
    // The pixels start out transparent and are then filled. Returning the image is cheap, since
    // juce::Image shares its pixel data, and callers open their own Graphics on the result.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

// Paints a component at its position, clipped to its bounds (fillAll fills the whole clip),
// scaled about the page's origin.
void paintClipped (juce::Graphics& g, juce::Component& component, float scale = 1.0f)
{
    juce::Graphics::ScopedSaveState state (g);
    // The scale goes on first, so the bounds and the origin below are both in unscaled units. At
    // scale 2 a component placed at x = 5 starts at page pixel 10, and its clip region grows with
    // it.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (component.getBounds());
    g.setOrigin (component.getPosition());
    component.paintEntireComponent (g, false);
}

void hover (juce::Component& c, juce::Point<int> p)
{
    // Calls the handler directly, so no window or real pointer is needed. The point is in the
    // component's own coordinates.
    c.mouseMove (testsupport::mouseEventFor (c, p.toFloat()));
}

// The bar at the editor's size in several states, then at twice that size.
juce::Image headerPage (PhosphorTheme& theme)
{
    struct State
    {
        // The fields are filled by position in the table below, and five bools stand close
        // together, so a new field or a changed order has to be carried through to every row.
        const char* caption;
        bool on;
        int count;
        bool mismatch, pooling, menuShown, hoverKeyLink;
        juce::String channel;
    };
    const State states[] = {
        {"Key Link off, menu shown", false, 0, false, false, true, false, "STEREO"},
        {"Key Link off, hovered", false, 0, false, false, true, true, "5.1"},
        {"Key Link on, alone", true, 1, false, false, true, false, "STEREO"},
        {"Key Link pooling (3)", true, 3, false, true, false, false, "STEREO"},
        {"Key Link rate mismatch, no channel text", true, 3, true, false, false, false, ""},
    };

    constexpr int left = 10, captionHeight = 16;
    const int rows = static_cast<int> (std::size (states));
    // The width holds the bar at twice its 760 pixels plus both margins. The height is five rows
    // of 61, 74 for the doubled bar, three caption heights and 20 spare: 305 + 74 + 48 + 20 = 447.
    auto image = blankPage (
        theme.backgroundColour().darker (0.6f), 1520 + 2 * left, rows * (37 + captionHeight + 8) + 74 + 3 * captionHeight + 20);
    juce::Graphics g (image);

    int y = 6;
    for (const auto& s : states)
    {
        gallery::caption (g, theme, s.caption, {left, y, 760, captionHeight});
        y += captionHeight;
        // A new bar for each state, so nothing set for one row can leak into the next.
        HeaderBar bar (theme, nullptr, nullptr);
        bar.setBounds (left, y, 760, 37);
        bar.menuShown = s.menuShown;
        bar.setChannelText (s.channel);
        bar.setKeyLinkState (s.on, s.count, s.mismatch, s.pooling);
        bar.setIntensity (s.on ? 0.4f : -0.25f);
        if (s.hoverKeyLink)
        {
            // A do-nothing help callback is installed before the pointer moves, so the bar has one
            // to call while it handles the hover.
            bar.onHoverHelp = [] (const juce::String&) {};
            hover (bar, bar.keyLinkArea().getCentre());
        }
        paintClipped (g, bar);
        y += 37 + 8;
    }

    // Twice the size, as the editor draws it in a window twice as wide: the bar scaled.
    gallery::caption (g, theme, "x 2", {left, y, 760, captionHeight});
    y += captionHeight;
    HeaderBar big (theme, nullptr, nullptr);
    // Position is halved because painting doubles it again: left 10 becomes 5 and lands back on
    // 10. The division is in whole pixels, so y = 327 gives 163 and the bar starts at 326.
    big.setBounds (left / 2, y / 2, 760, 37);
    big.setKeyLinkState (true, 2, false, false);
    paintClipped (g, big, 2.0f);
    return image;
}

std::vector<InlineMenu::Page> menuPages()
{
    using Item = InlineMenu::Item;
    // The row itself has id 0 and no text; the ids 11 to 13 and the captions sit on its segments.
    Item split (0, {}, true, false, {});
    split.segments = {{11, "Green", true, {}}, {12, "Amber", false, {}}, {13, "Gold", false, {}}};
    Item columns ("Column");
    columns.segments = {{0, "Theme A", false, {}}, {0, "Theme B", false, {}}, {0, "Theme C", false, {}}};
    // The middle segment has id 0 between neighbours with ids 21 and 22, which puts a gap inside a
    // segmented row.
    Item hiddenMiddle (0, {}, true, false, {});
    hiddenMiddle.segments = {{21, "Left", false, {}}, {0, "Hidden", false, {}}, {22, "Right", true, {}}};

    InlineMenu::Page first{Item ("HELP"),
                           Item (1, "Help lines", true, true, {}),
                           Item (2, "Mouse wheel moves controls", true, false, {}),
                           Item (3, "Check for updates (offline)", false, false, {}),
                           Item(),
                           columns,
                           split,
                           hiddenMiddle,
                           Item(),
                           Item (-101, "User guides", true, false, {})};
    InlineMenu::Page second{Item ("USER GUIDES"),
                            Item (31, "Borea guide (PDF)", true, false, {}),
                            Item (32, "Quor guide (PDF)", true, false, {}),
                            Item (33, "Missing guide", false, false, {}),
                            Item(),
                            Item (-100, "Back", true, false, {})};
    return {first, second};
}

// The palette comes from the theme, as the editor installs it.
juce::Image menuPage (PhosphorTheme& theme)
{
    // Must come before the menus are painted, as the palette is shared and may still hold the
    // colours of a page drawn with another theme.
    UiPalette::current() = UiPalette::fromTheme (theme);

    // Declared ahead of the menus, so they are destroyed before their parent.
    juce::Component parent;
    parent.setBounds (0, 0, 700, 330);
    InlineMenu firstPage, secondPage;
    // The two menus get side by side areas, x 0 to 340 and 350 to 700, so both pages of the same
    // menu fit on one image.
    firstPage.show (parent, {10, 10}, {0, 0, 340, 330}, menuPages(), nullptr);
    hover (firstPage, {40, 4 + 18 + 22 + 11}); // the wheel row
    secondPage.show (parent, {360, 10}, {350, 0, 350, 330}, menuPages(), nullptr);
    // Page numbers start at 0, so this is USER GUIDES. The page is switched before the hover, so
    // that the pointer meets the rows that will be painted.
    secondPage.setPage (1);
    hover (secondPage, {40, 4 + 18 + 11});

    auto image = blankPage (theme.backgroundColour(), 700, 330);
    juce::Graphics g (image);
    paintClipped (g, firstPage);
    paintClipped (g, secondPage);
    return image;
}

juce::Image cardPage (PhosphorTheme& theme)
{
    UiPalette::current() = UiPalette::fromTheme (theme);

    ModKeysCard card;
    card.setRows (modKeysRows());
    // The wide card's area starts at x = 240, where the narrow card's area ends; together they
    // cover the 900 pixels of the image.
    card.placeIn ({240, 0, 660, 320});
    auto image = blankPage (theme.backgroundColour(), 900, 320);
    juce::Graphics g (image);
    paintClipped (g, card);

    // A narrow area: smaller font, legend on two lines.
    ModKeysCard narrow;
    narrow.setRows ({{{"Knobs",
                       {{0, ModKeysCard::click, {}, "Type"},
                        {0, ModKeysCard::rightClick, {}, "Menu"},
                        {0, ModKeysCard::doubleClick, {}, "Reset"}}}},
                     {}});
    narrow.placeIn ({0, 0, 240, 320});
    paintClipped (g, narrow);
    return image;
}

// These constructors run before main, from top to bottom within this file. The order relative to
// other files is not fixed, so no page may rely on another having been registered first.
const gallery::Registration header{"header", headerPage};
const gallery::Registration menu{"inline-menu", menuPage};
const gallery::Registration card{"modkeys-card", cardPage};
} // namespace
