/*
 * Checks what the editor shows while a card or window lies over it and when an engine is out or
 * bypassed. Opening an overlay hides the editor's visible children and paints a blurred, darkened
 * snapshot in their place; closing the last overlay brings them back. The veils are tested by
 * rendering the editor before and after a parameter change and comparing pixels. The helpers above
 * the tests select children and compare images.
 */
#include "EditorTestSupport.h"

#include "processor/Identifiers.h"

using editortest::EditorFixture;
using editortest::renderEditor;

namespace
{
// The children come in their stacking order, so comparing two of these lists also shows whether
// that order was kept.
std::vector<juce::Component*> visibleChildren (juce::Component& c)
{
    std::vector<juce::Component*> out;
    for (auto* child : c.getChildren())
        if (child->isVisible())
            out.push_back (child);
    return out;
}

/** The bounding box of every pixel that differs between two renders; empty when none. */
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    // The edges start inverted, so the first differing pixel sets all four. With one difference at
    // (5, 7) the result is (5, 7, 1, 1), and right stays -1 when there is none. Both images are
    // expected to have the same size.
    int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

/** What an overlay hides: every visible child but the corner resizer. */
std::vector<juce::Component*> hideable (const std::vector<juce::Component*>& children)
{
    std::vector<juce::Component*> out;
    for (auto* c : children)
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr)
            out.push_back (c);
    return out;
}

// Stops at the first difference. The right and bottom edges are exclusive, and an empty area
// counts as equal.
bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (EditorOverlay, AboutAndModKeysHideExactlyTheOtherChildrenAndBringThemBack)
{
    EditorFixture f;
    auto& e = f.open();
    // The browser is closed by default, so it is opened to show that it is hidden and restored
    // like the others.
    e.getBankBrowser()->setOpen (true);
    const auto before = visibleChildren (e);
    ASSERT_TRUE (std::find (before.begin(), before.end(), e.getBankBrowser()) != before.end());

    e.showAbout();
    EXPECT_TRUE (e.isOverlayOpen());
    const auto hidden = hideable (before);
    // Exactly one visible child, the corner resizer, is left out of the hiding.
    EXPECT_EQ (hidden.size() + 1, before.size());
    EXPECT_EQ (e.numHiddenForOverlay(), hidden.size());
    for (auto* child : hidden)
    {
        EXPECT_FALSE (child->isVisible());
    }
    EXPECT_TRUE (e.getVersionWindow().isVisible());

    // A second overlay over the first hides nothing more.
    e.showModKeys();
    // The children are already hidden, so the second overlay must not record them again or replace
    // the first list.
    EXPECT_EQ (e.numHiddenForOverlay(), hidden.size());
    EXPECT_TRUE (e.getModKeysCard().isVisible());
    e.getModKeysCard().close(); // the About window is still up: nothing comes back yet
    EXPECT_FALSE (e.getHeaderBar().isVisible());

    // The window is closed by hand, with its flag cleared before it is hidden. With both overlays
    // gone the children return in their old order.
    e.getVersionWindow().openFlag = 0;
    e.getVersionWindow().setVisible (false);
    EXPECT_EQ (visibleChildren (e), before);
    EXPECT_EQ (e.numHiddenForOverlay(), 0u);
}

TEST (EditorOverlay, ModKeysAloneRestoresOnCloseAndSkipsADeletedChild)
{
    EditorFixture f;
    auto& e = f.open();
    // The test owns this child, not the editor, so it can be destroyed while the overlay has it
    // hidden.
    auto extra = std::make_unique<juce::Component>();
    e.addAndMakeVisible (*extra);
    const auto count = hideable (visibleChildren (e)).size();
    e.showModKeys();
    EXPECT_EQ (e.numHiddenForOverlay(), count);
    // A deleted component removes itself from its parent, but the editor's record of hidden
    // children still had it. Closing has to pass over that entry.
    extra.reset();
    e.getModKeysCard().close();
    EXPECT_EQ (e.numHiddenForOverlay(), 0u);
    // The count included the extra child, so one fewer comes back.
    EXPECT_EQ (hideable (visibleChildren (e)).size(), count - 1);
    EXPECT_TRUE (e.getHeaderBar().isVisible());
}

TEST (EditorOverlay, OverlayFrameIsTheBlurredSnapshotDarkenedByAFifth)
{
    EditorFixture f;
    auto& e = f.open();
    e.showAbout();
    const auto& backdrop = e.getOverlayBackdrop();
    ASSERT_TRUE (backdrop.isValid());
    ASSERT_EQ (backdrop.getWidth(), 1442);

    juce::Image frame (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        // The inner scope ends the drawing before the pixels are read.
        juce::Graphics g (frame);
        e.paint (g);
    }
    int checked = 0;
    // The steps give 18 rows of 36 samples, 648 in all, which the count after the loop confirms to
    // be more than 500.
    for (int y = 5; y < 640; y += 37)
        for (int x = 3; x < 1440; x += 41)
        {
            const auto b = backdrop.getPixelAt (x, y);
            const auto p = frame.getPixelAt (x, y);
            // Four fifths of the snapshot plus a fifth of the grey 0x23, which is 35 and adds 7. A
            // channel of 100 becomes 87 and one of 255 becomes 211; the tolerance of 2 takes up
            // rounding.
            auto expect = [] (juce::uint8 c) { return 0.8 * c + 0.2 * 0x23; };
            EXPECT_NEAR (p.getRed(), expect (b.getRed()), 2.0);
            EXPECT_NEAR (p.getGreen(), expect (b.getGreen()), 2.0);
            EXPECT_NEAR (p.getBlue(), expect (b.getBlue()), 2.0);
            ++checked;
        }
    EXPECT_GT (checked, 500);

    // The snapshot is blurred: a sharp edge of the unblurred editor is softened.
    e.getVersionWindow().openFlag = 0;
    e.getVersionWindow().setVisible (false);
    const auto sharp = renderEditor (e);
    int differing = 0;
    // Every third pixel in both directions gives about 103000 samples, so the limit of 1000 asks
    // for roughly one percent to differ.
    for (int y = 0; y < 643; y += 3)
        for (int x = 0; x < 1442; x += 3)
            differing += sharp.getPixelAt (x, y) != backdrop.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 1000);
}

TEST (EditorOverlay, K48OutVeilsOnlyTheSecondHalfBetweenHeaderAndHelpLine)
{
    EditorFixture f;
    auto& e = f.open();
    const auto before = renderEditor (e);
    testsupport::setPlain (*f.processor, ids::k48In, 0.0f);
    const auto after = renderEditor (e);

    const auto button = e.getK48InButton().getBounds();
    // A real copy is needed because a juce::Image shares its pixels when assigned. Writing into
    // the shared image would also erase the button's change that is checked below.
    juce::Image masked = after.createCopy();
    // The button's old pixels are put back because it starts at x 727, left of the second half.
    // Its own change would otherwise stretch the changed area beyond 780.
    for (int y = button.getY(); y < button.getBottom(); ++y)
        for (int x = button.getX(); x < button.getRight(); ++x)
            masked.setPixelAt (x, y, before.getPixelAt (x, y));
    const auto changed = changedArea (before, masked);
    ASSERT_FALSE (changed.isEmpty());
    // The allowed area runs from x 780 to 1442 and from y 45 to 615, where the help line begins.
    EXPECT_TRUE (juce::Rectangle<int> (780, 45, 662, 570).contains (changed)) << changed.toString();
    EXPECT_FALSE (samePixels (before, after, button)); // the button shows it is out
    // Inside the veil the gold background shows at alpha 0x9E over the page.
    EXPECT_GT (changed.getWidth(), 600);
}

TEST (EditorOverlay, BypassVeilsBothHalvesButNotTheBrowserHeaderOrHelpLine)
{
    EditorFixture f;
    auto& e = f.open();
    e.getBankBrowser()->setOpen (true);
    // Lays the editor out again with the browser open, before the first render is taken.
    e.resized();
    const auto before = renderEditor (e);
    testsupport::setPlain (*f.processor, ids::bypass, 1.0f);
    const auto after = renderEditor (e);

    // One sample area in each half is enough, since a single changed pixel proves that the veil
    // reached it.
    EXPECT_FALSE (samePixels (before, after, {20, 100, 100, 100}));
    EXPECT_FALSE (samePixels (before, after, {1300, 500, 100, 80}));
    EXPECT_TRUE (samePixels (before, after, {0, 0, 1442, 45}));
    // The last 28 rows, from 615 to 643, hold the help line.
    EXPECT_TRUE (samePixels (before, after, {0, 615, 1442, 28}));
    EXPECT_TRUE (samePixels (before, after, e.getBankBrowser()->getBounds()));
}

TEST (EditorOverlay, NoVeilWhileAnOverlayShows)
{
    EditorFixture f;
    auto& e = f.open();
    // Bypass alone would bring up the veil, so the comparison below shows that the open overlay
    // suppresses it.
    testsupport::setPlain (*f.processor, ids::bypass, 1.0f);
    e.showAbout();
    juce::Image withVeilCall (juce::Image::ARGB, 1442, 643, true), without (juce::Image::ARGB, 1442, 643, true);
    {
        // The first image gets both paint calls and the second just the background. They stay
        // equal if paintOverChildren draws nothing.
        juce::Graphics g (withVeilCall);
        e.paint (g);
        e.paintOverChildren (g);
    }
    {
        juce::Graphics g (without);
        e.paint (g);
    }
    EXPECT_TRUE (samePixels (withVeilCall, without, {0, 0, 1442, 643}));
}
