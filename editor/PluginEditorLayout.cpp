/*
 * Places the editor's children on each resize, paints behind and over them, and swaps them for a
 * blurred snapshot while an overlay is up. resized() derives one scale from the width and passes
 * it to the helpers; the column helper must run before the header row, which reads where headerBar
 * ended up. hiddenForOverlay ties layout to overlays: it is filled on opening and emptied on
 * closing, and while it has entries the layout leaves the engine buttons hidden.
 */
#include "PluginEditor.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
int nearest (double x) noexcept
{
    return juce::roundToInt (x);
}

void placeScaled (juce::Component& c, juce::Rectangle<int> designBounds, float s)
{
    c.setTransform (juce::AffineTransform::scale (s));
    c.setBounds (designBounds);
}

void placeInWindow (juce::Component& c, juce::Rectangle<int> bounds)
{
    c.setTransform ({});
    c.setBounds (bounds);
    c.toFront (false);
}
} // namespace

void PluginEditor::resized()
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const float s = (float)getWidth() / (float)designWidth;
    uiScale = s;

    if (inlineMenu.isVisible())
    {
        inlineMenu.setTransform (juce::AffineTransform::scale (s));
        inlineMenu.getBackdrop().setTransform (juce::AffineTransform::scale (s));
    }

    const auto card = modKeysCard.preferredSize ({0, 0, designWidth, fullDesignHeight});
    placeScaled (modKeysCard, {721 - card.getWidth() / 2, 321 - card.getHeight() / 2, card.getWidth(), card.getHeight()}, s);
    placeScaled (modKeysCard.getBackdrop(), {0, 0, designWidth, fullDesignHeight}, s);

    storeWindowWidth();
    layoutBoreaColumn (s);
    layoutQuorPage (s);
    layoutEngineButtons();
    placeScaled (versionWindow, {448, (fullDesignHeight - 284) / 2, 546, 284}, s);
    layoutHeaderRow (s);

    // The placement above brings header controls and engine buttons to the front, so an open menu
    // has to be raised again, backdrop first.
    if (inlineMenu.isVisible())
    {
        inlineMenu.getBackdrop().toFront (false);
        inlineMenu.toFront (false);
    }
}

// Cuts fixed bands from the top and bottom of the column; meteringRegion takes what is left. With
// the strip at 615 the header spans 8 to 45, the metering 49 to 491, the controls 495 to 579 and
// the utility band 583 to 613.
void PluginEditor::layoutBoreaColumn (float s)
{
    auto column = juce::Rectangle<int> (10, 0, 760, fullDesignHeight);
    column.removeFromTop (8);
    column.removeFromBottom (6);
    const auto header = column.removeFromTop (37);
    column.removeFromTop (4);

    // The help line grows down into the bottom margin first, then upward.
    tooltipStrip.setTransform ({});
    tooltipStrip.setBounds (341, 615, 760, 22);
    // A required height of 34 gives extra 12, so the strip starts at 609 and ends at 643; 26 gives
    // extra 4 and the top stays at 615.
    const int extra = juce::jmax (0, tooltipStrip.requiredHeight() - 22);
    const auto strip = juce::Rectangle<int> (341, 615 - juce::jmax (0, extra - 6), 760, 22 + extra);

    column.setBottom (strip.getY());
    column.removeFromBottom (2);
    const auto utility = column.removeFromBottom (30);
    column.removeFromBottom (4);
    const auto controls = column.removeFromBottom (84);
    column.removeFromBottom (4);

    placeScaled (headerBar, header, s);
    placeScaled (meteringRegion, column, s);
    placeScaled (controlsRow, controls, s);
    placeScaled (boreaUtilityRow, utility, s);
    placeScaled (tooltipStrip, strip, s);
}

void PluginEditor::layoutQuorPage (float s)
{
    // The shift is applied after the scaling, so it is in window pixels: page x lands at x *
    // quorPageScale * s + quorPageLeft * s.
    const auto t = juce::AffineTransform::scale (quorPageScale * s).translated ((float)quorPageLeft * s, 0.0f);
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
        {&quorTopStrip, {0, 0, 533, 80}},
        {&driveDial, {16, 80, 300, 300}},
        {&flavorSelector, {16, 380, 300, 55}},
        {&readoutPanel, {332, 80, 185, 370}},
    };
    for (const auto& [component, bounds] : places)
    {
        component->setTransform (t);
        component->setBounds (bounds);
    }
}

// Rounds to whole window pixels and derives widths and gaps from the rounded height c. At scale 1,
// c is 25, bw 85, gap 6 and y 585, so the first two buttons start at mid - 91 and mid + 6, and
// bypass at mid + 161.
void PluginEditor::layoutEngineButtons()
{
    const double s2 = (double)getWidth() / (double)designWidth;
    const int c = nearest (25.0 * s2);
    const int bw = nearest (3.4 * c);
    const int gap = nearest (0.5 * c) / 2;
    const int yr = nearest (583.0 * s2);
    const int hr = nearest (30.0 * s2);
    const int y = yr + juce::jmax (0, (hr - c) / 2);
    const int mid = getWidth() / 2;

    k47InButton.setBounds (mid - bw - gap, y, bw, c);
    k48InButton.setBounds (mid + gap, y, bw, c);
    bypassButton.setBounds (mid + gap + bw + nearest (2.8 * c), y, bw, c);

    // showModKeys() calls resized() after hiding the children; without this test the buttons would
    // reappear over the overlay.
    if (hiddenForOverlay.empty())
        for (auto* b : {&k47InButton, &k48InButton, &bypassButton})
        {
            b->setVisible (true);
            b->toFront (false);
        }
}

void PluginEditor::layoutHeaderRow (float s)
{
    // Both areas are converted to window pixels, so headerBar must already have this pass's bounds
    // and transform.
    const auto slot = getLocalArea (&headerBar, headerBar.getSlotArea());
    const auto link = getLocalArea (&headerBar, headerBar.keyLinkArea());
    const int h = slot.getHeight();
    const int y = slot.getY();
    // Leaves room for a match button between link and bar: with h = 20 the bar starts 2 * 26 + 48
    // = 100 pixels after the link, and the 48-pixel button ends 10 before the bar.
    const int n = link.getRight() + 2 * nearest (1.3 * h) + nearest (2.4 * h);
    const int barWidth = nearest (10.761905 * h);

    int barRight = n + barWidth;
    int barX = n;
    if (bankBar != nullptr)
    {
        placeInWindow (*bankBar, {n, y, barWidth, h});
        barRight = bankBar->getRight();
        barX = bankBar->getX();
    }
    if (bankBrowser != nullptr)
    {
        const int m = nearest (0.4 * h);
        const int w = juce::jmin (nearest (34.285713 * h), getWidth() - 2 * m);
        // Slides the browser left when it would run off the right edge, but not past the left
        // margin: with h = 20, a 900-pixel window and n = 400, w is 686 and x becomes 206.
        const int x = juce::jmax (m, juce::jmin (n, getWidth() - m - w));
        placeInWindow (*bankBrowser,
                       {x, y + h + nearest (0.25 * h), w, juce::jmin (nearest (17.52381 * h), getHeight() - h - y)});
    }

    // Window pixels: the row lives in the header, so no design scale may stay on it.
    placeInWindow (boreaUtilityRow, {barRight + nearest (0.5 * h), y, nearest (4.6 * h), h});

    const auto menu = juce::Rectangle<int> (getWidth() - nearest (8.0 * s) - h, y, h, h);
    const auto intensity = juce::Rectangle<int> (menu.getX() - nearest (74.0 * s) - nearest (8.0 * s), y, nearest (74.0 * s), h);
    const int matchWidth = nearest (2.4 * h);
    placeInWindow (quorTopStrip.menuButton, menu);
    placeInWindow (quorTopStrip.intensitySlider, intensity);
    placeInWindow (quorUtilityRow.matchButton,
                   {intensity.getX() - nearest (29.0 * s) - matchWidth - nearest (8.0 * s), y, matchWidth, h});
    placeInWindow (boreaUtilityRow.matchButton, {barX - nearest (0.5 * h) - matchWidth, y, matchWidth, h});
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    if (! isOverlayOpen())
    {
        g.fillAll (boreaTheme.backgroundColour());
        auto& slider = quorTopStrip.intensitySlider;
        // Once the slider has been moved out of the strip, the editor draws the icon. The slider's
        // bounds are then window pixels, so they are divided by s to fit the scaled context.
        if (slider.getParentComponent() != &quorTopStrip)
        {
            const float s = (float)getWidth() / (float)designWidth;
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale (s));
            QuorTopStrip::drawGearIcon (g, quorTheme, slider.getBounds().toFloat() / s);
        }
        return;
    }

    if (overlayBackdrop.isValid())
    {
        if (! g.getClipBounds().isEmpty())
            g.drawImage (overlayBackdrop, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        g.fillAll (juce::Colour (0xFF232323).withAlpha (0.2f));
        return;
    }
    g.fillAll (boreaTheme.backgroundColour());
}

void PluginEditor::paintOverChildren (juce::Graphics& g)
{
    const auto& mirrors = processor.getMirrors();
    const bool bypassed = mirrors.bypass.load() > 0.5f;
    const bool off1 = bypassed || ! (mirrors.k47In.load() > 0.5f);
    const bool off2 = bypassed || ! (mirrors.k48In.load() > 0.5f);
    if ((! off1 && ! off2) || isOverlayOpen())
        return;

    const double s = (double)getWidth() / (double)designWidth;
    const int x2 = nearest (quorPageLeft * s);
    const int top = nearest ((headerBar.getY() + headerBar.getHeight()) * s);
    const int bottom = nearest (tooltipStrip.getY() * s);
    if (bottom <= top)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The browser has no transform, so getBounds() is already in window pixels; the menu is scaled
    // and needs getBoundsInParent().
    if (bankBrowser != nullptr && bankBrowser->isVisible())
        g.excludeClipRegion (bankBrowser->getBounds());
    if (inlineMenu.isVisible())
        g.excludeClipRegion (inlineMenu.getBoundsInParent());
    for (auto* b : {&k47InButton, &k48InButton, &bypassButton})
        g.excludeClipRegion (b->getBounds());

    if (off1)
    {
        g.setColour (boreaTheme.backgroundColour().withAlpha ((juce::uint8)0x9E));
        g.fillRect (0, top, x2, bottom - top);
    }
    if (off2)
    {
        g.setColour (quorTheme.backgroundColour().withAlpha ((juce::uint8)0x9E));
        g.fillRect (x2, top, getWidth() - x2, bottom - top);
    }
}

//==============================================================================
bool PluginEditor::isOverlayOpen() const
{
    return versionWindow.openFlag != 0 || modKeysCard.isVisible();
}

void PluginEditor::captureOverlayBackdrop()
{
    const auto area = getLocalBounds();
    if (area.isEmpty())
        return;
    const auto snapshot = createComponentSnapshot (area, true, 1.0f);
    // The blur reads the snapshot while writing, so it needs a real copy; assigning a juce::Image
    // would share the pixels.
    overlayBackdrop = snapshot.createCopy();
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (overlayBackdrop, snapshot, overlayBackdrop.getBounds());
}

void PluginEditor::hideChildrenForOverlay()
{
    inlineMenu.close();
    if (! hiddenForOverlay.empty())
        return;
    for (auto* child : getChildren())
    {
        // Children already invisible stay off the list, so closing the overlay does not reveal
        // them.
        if (! child->isVisible() || child == &versionWindow || child == &modKeysCard || child == &modKeysCard.getBackdrop() ||
            dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        hiddenForOverlay.emplace_back (child);
    }
    for (auto& child : hiddenForOverlay)
        child->setVisible (false);
}

void PluginEditor::restoreChildrenAfterOverlay()
{
    // Emptied before any child is shown, so a visibility callback during the loop finds nothing
    // left to restore.
    auto hidden = std::move (hiddenForOverlay);
    hiddenForOverlay.clear();
    for (auto& child : hidden)
        if (auto* c = child.get())
            c->setVisible (true);
}

void PluginEditor::showAbout()
{
    clearUnpinnedHelp();
    // The snapshot must show the children, so it comes before hiding them.
    captureOverlayBackdrop();
    hideChildrenForOverlay();
    // Set before setVisible(): componentVisibilityChanged() would take a flag of 0 as closing and
    // restore the children at once.
    versionWindow.openFlag = 1;
    versionWindow.setVisible (true);
    versionWindow.toFront (true);
    repaint();
}

void PluginEditor::showModKeys()
{
    inlineMenu.close();
    clearUnpinnedHelp();
    captureOverlayBackdrop();
    hideChildrenForOverlay();
    resized();
    modKeysCard.getBackdrop().setVisible (true);
    modKeysCard.setVisible (true);
    modKeysCard.getBackdrop().toFront (false);
    modKeysCard.toFront (false);
    repaint();
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    // Handles the version window's closing; the card is left to timer 0, which makes the same
    // test.
    if (&component == &versionWindow && versionWindow.openFlag == 0 && ! modKeysCard.isVisible() && ! hiddenForOverlay.empty())
    {
        restoreChildrenAfterOverlay();
        repaint();
    }
}
