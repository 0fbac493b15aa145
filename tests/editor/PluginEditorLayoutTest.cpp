/*
 * Opens an editor through the fixture and compares its geometry with fixed numbers, first at the
 * design size of 1442 by 643 and then at other widths. Two kinds of placement are kept apart:
 * design children hold the same bounds at each width and grow through a transform, while the
 * header row and the engine and bypass buttons sit in window pixels with no transform. The two
 * helper lists feed the same children to the tests. The last test leaves geometry and checks the
 * keyboard order of the value labels.
 */
#include "EditorTestSupport.h"

#include "processor/Identifiers.h"

using editortest::EditorFixture;
using editortest::isScale;

namespace
{
using R = juce::Rectangle<int>;

// The design-unit children and where they sit at any width.
std::vector<std::pair<juce::Component*, R>> designChildren (PluginEditor& e)
{
    // These are bounds before the transform, so they stay valid at each window size. The last one
    // has its centre at (721, 321), the same point the card is checked against below: 448 + 546 /
    // 2 and 179 + 284 / 2.
    return {
        {&e.getHeaderBar(), {10, 8, 760, 37}},
        {&e.getMeteringRegion(), {10, 49, 760, 442}},
        {&e.getControlsRow(), {10, 495, 760, 84}},
        {&e.getTooltipStrip(), {341, 615, 760, 22}},
        {&e.getVersionWindow(), {448, 179, 546, 284}},
    };
}

std::vector<juce::Component*> headerRowChildren (PluginEditor& e)
{
    // Some of these are reached through a strip or a utility row, yet the tests compare their
    // bounds directly with editor coordinates. That works as long as they are placed in the
    // editor's own space.
    return {e.getBankBar(),
            &e.getBoreaUtilityRow(),
            &e.getQuorTopStrip().menuButton,
            &e.getQuorTopStrip().intensitySlider,
            &e.getQuorUtilityRow().matchButton,
            &e.getBoreaUtilityRow().matchButton};
}
} // namespace

TEST (EditorLayout, FreshProcessorOpensAtTheDesignSizeWithEveryBound)
{
    EditorFixture f;
    auto& e = f.open();
    // The size is asserted first because the literal bounds below hold just for this window.
    ASSERT_EQ (e.getWidth(), 1442);
    ASSERT_EQ (e.getHeight(), 643);
    EXPECT_FLOAT_EQ (e.getUiScale(), 1.0f);

    for (const auto& [child, bounds] : designChildren (e))
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    EXPECT_EQ (e.getK47InButton().getBounds(), R (630, 585, 85, 25));
    EXPECT_EQ (e.getK48InButton().getBounds(), R (727, 585, 85, 25));
    EXPECT_EQ (e.getBypassButton().getBounds(), R (882, 585, 85, 25));
    EXPECT_TRUE (e.getBypassButton().isVisible());

    // The second engine's half: 780 to the right, scaled by 643 / 518.
    const std::pair<juce::Component*, R> quorPage[] = {{&e.getQuorTopStrip(), {0, 0, 533, 80}},
                                                       {&e.getDriveDial(), {16, 80, 300, 300}},
                                                       {&e.getFlavorSelector(), {16, 380, 300, 55}},
                                                       {&e.getReadoutPanel(), {332, 80, 185, 370}}};
    for (const auto& [child, bounds] : quorPage)
    {
        // getBounds leaves the transform out, so the page's own design numbers appear here and the
        // scale is checked separately.
        EXPECT_EQ (child->getBounds(), bounds);
        const auto t = child->getTransform();
        EXPECT_NEAR (t.mat00, 643.0f / 518.0f, 1.0e-5f);
        EXPECT_NEAR (t.mat11, 643.0f / 518.0f, 1.0e-5f);
        EXPECT_NEAR (t.mat02, 780.0f, 1.0e-4f);
        // No vertical offset is allowed: the page starts at the window's top edge and is moved
        // sideways alone.
        EXPECT_EQ (t.mat12, 0.0f);
    }
    // The page's 518 design rows fill the window's 643.
    float px = 533.0f, py = 518.0f;
    // transformPoint changes px and py in place. The page's far corner (533, 518) lands at about
    // (1441.6, 643), just inside the right edge of the window.
    e.getQuorTopStrip().getTransform().transformPoint (px, py);
    EXPECT_NEAR (py, 643.0f, 0.01f);
    EXPECT_NEAR (px, 780.0f + 533.0f * 643.0f / 518.0f, 0.01f);

    // Header row: the theme switch's row of the header, 25 pixels high at y 14.
    const auto slot = e.getHeaderBar().getSlotArea();
    EXPECT_EQ (slot.getHeight(), 25);
    const int h = 25, y = 8 + 6;
    // The key link area is relative to the header bar, whose origin is (10, 8), so that offset
    // brings it into editor coordinates.
    const auto key = e.getHeaderBar().keyLinkArea() + juce::Point<int> (10, 8);
    // Each term is rounded before it is added. 1.3 * 25 is 32.5, so doubling the rounded value
    // gives an even number and not 65; rounding the sum instead would move the row by a pixel. The
    // last term is 2.4 * 25 = 60.
    const int n = key.getRight() + 2 * juce::roundToInt (1.3 * h) + juce::roundToInt (2.4 * h);
    EXPECT_EQ (e.getBankBar()->getBounds(), R (n, y, 269, h));
    EXPECT_EQ (e.getBoreaUtilityRow().getBounds(), R (n + 269 + 12, y, 115, h));
    // The right end is laid out from the window edge inwards: the menu button starts at 1409, the
    // slider at 1327 and the match button at 1230.
    EXPECT_EQ (e.getQuorTopStrip().menuButton.getBounds(), R (1442 - 8 - 25, y, 25, 25));
    EXPECT_EQ (e.getQuorTopStrip().intensitySlider.getBounds(), R (1409 - 82, y, 74, 25));
    EXPECT_EQ (e.getQuorUtilityRow().matchButton.getBounds(), R (1327 - 29 - 60 - 8, y, 60, 25));
    EXPECT_EQ (e.getBoreaUtilityRow().matchButton.getBounds(), R (n - 12 - 60, y, 60, 25));
    // The browser below the header row, 857 wide, clamped into the window.
    EXPECT_EQ (e.getBankBrowser()->getBounds(), R (juce::jmin (n, 1442 - 10 - 857), y + h + 6, 857, 438));
    // The browser already has its bounds while it is closed, so opening it needs no earlier
    // resize.
    EXPECT_FALSE (e.getBankBrowser()->isVisible());

    // The card centred on (721, 321) in design units.
    auto& card = e.getModKeysCard();
    // The tolerance of one covers a card with an odd width or height, whose integer centre is
    // rounded.
    EXPECT_NEAR (card.getBounds().getCentreX(), 721, 1);
    EXPECT_NEAR (card.getBounds().getCentreY(), 321, 1);
}

TEST (EditorLayout, DesignChildrenScaleAndHeaderRowStaysInWindowPixelsAtEveryWidth)
{
    EditorFixture f;
    auto& e = f.open();
    for (int width : {721, 1000, 1442, 2000})
    {
        SCOPED_TRACE (width);
        // The height keeps the design ratio: 1000 gives 446 after rounding. The expected scale
        // below comes from the width alone, so this rounding does not enter it.
        const int height = juce::roundToInt (width * 643.0 / 1442.0);
        e.setSize (width, height);
        const float s = (float)width / 1442.0f;
        for (const auto& [child, bounds] : designChildren (e))
        {
            EXPECT_EQ (child->getBounds(), bounds);
            EXPECT_TRUE (isScale (child->getTransform(), s));
        }

        // getLocalArea takes the slot through the header's transform into window pixels. The row's
        // expected position and height therefore follow the scale although its children have no
        // transform.
        const auto slot = e.getLocalArea (&e.getHeaderBar(), e.getHeaderBar().getSlotArea());
        for (auto* child : headerRowChildren (e))
        {
            EXPECT_TRUE (child->getTransform().isIdentity()) << child->getName();
            EXPECT_EQ (child->getY(), slot.getY());
            EXPECT_EQ (child->getHeight(), slot.getHeight());
            EXPECT_TRUE (e.getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
        }
        // The utility row shows at its own pixel size: nothing scales it a second time.
        const auto shown = e.getLocalArea (&e.getBoreaUtilityRow(), e.getBoreaUtilityRow().getLocalBounds());
        EXPECT_EQ (shown, e.getBoreaUtilityRow().getBounds());

        for (auto* b : {&e.getK47InButton(), &e.getK48InButton(), &e.getBypassButton()})
        {
            EXPECT_TRUE (b->getTransform().isIdentity());
            EXPECT_TRUE (e.getLocalBounds().contains (b->getBounds()));
        }
        // Resizing also records the width in the processor's state, which a later editor can open
        // from.
        EXPECT_EQ (f.processor->getParameterState().state.getProperty (ids::editorWidthKey), juce::var (width));
    }
}

TEST (EditorLayout, ZeroWidthOrHeightChangesNothing)
{
    EditorFixture f;
    auto& e = f.open();
    const auto header = e.getHeaderBar().getBounds();
    const auto bar = e.getBankBar()->getBounds();
    // The second size follows the first without a return to a valid one, so the old layout has to
    // survive two bad sizes in a row.
    for (auto size : {juce::Point<int> (0, 643), juce::Point<int> (1442, 0)})
    {
        e.setSize (size.x, size.y);
        EXPECT_EQ (e.getHeaderBar().getBounds(), header);
        EXPECT_EQ (e.getBankBar()->getBounds(), bar);
        EXPECT_FLOAT_EQ (e.getUiScale(), 1.0f);
    }
}

TEST (EditorLayout, TabChainRunsFromGainToCeilingThenTrimAndNoButtonTakesFocus)
{
    EditorFixture f;
    auto& e = f.open();
    EXPECT_EQ (e.getTabChain().size(), 7);
    EXPECT_TRUE (e.getTabChain().getWrap());

    // The expected order is the knobs in row order and then the trim label. The loops below index
    // seven entries, so the row has to supply six.
    std::vector<juce::Label*> expected;
    for (auto* knob : e.getControlsRow().knobs)
        expected.push_back (&knob->label);
    expected.push_back (&e.getMeteringRegion().loudnessPanel.trimLabel);
    for (int i = 0; i < 7; ++i)
    {
        // Opening one step on from i must start editing the next label and no other. From the last
        // one, i = 6, the step wraps to (6 + 1) % 7 = 0.
        e.getTabChain().open (i, 1);
        for (int j = 0; j < 7; ++j)
        {
            EXPECT_EQ (expected[(size_t)j]->isBeingEdited(), j == (i + 1) % 7) << i << " " << j;
        }
        // The editors are closed with their text discarded, so the next round starts with none
        // open and no value is changed.
        for (auto* label : expected)
            label->hideEditor (true);
    }

    // A std::function is used because the lambda calls itself by name. It walks the whole tree
    // below the editor, hidden children included.
    std::function<void (juce::Component&)> check = [&check] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getName() << " " << button->getButtonText();
            }
            check (*child);
        }
    };
    check (e);
}
