// Where the browser's children go and what the browser paints itself. Every length is a
// design length at a width of 720, scaled by width / 720 and rounded.
#include "browser/NVBankBrowser.h"

#include "browser/BrowserClock.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

// Turns design lengths into pixels, so at a width of 1080 a length of 10 becomes 15, and builds
// the whole layout on that. resized hands out the height from a running remainder, then places the
// buttons and calls layoutPanels. The detail box is not a child: resized just leaves room for it,
// and paint draws it where detailBoxBounds says. Those two methods repeat the same lengths and
// must be changed together.
int NVBankBrowser::scaled (int designLength) const
{
    return juce::roundToInt ((double)designLength * (double)getWidth() / (double)designWidth);
}

// Fills the row from right to left and gives the search box the rest. With m = 10, W = 700 and a
// row height of 22, the label starts at 620, the star button at 590 and the tags button at 492,
// which leaves the box 474 wide.
void NVBankBrowser::layoutTopRow (int m, int W, int rowH)
{
    int rest = W;
    const auto place = [&] (juce::Component& c, int width)
    {
        const int w = juce::jmin (rest, width);
        c.setBounds (m + rest - w, m, w, rowH);
        rest -= w;
        rest -= juce::jmin (rest, scaled (8));
    };
    place (starLabel, scaled (90));
    place (starButton, rowH);
    place (tagsButton, scaled (90));
    searchBox.setBounds (m, m, rest, rowH);

    const float s = (float)getWidth() / (float)designWidth;
    const juce::Font searchFont (15.0f * s);
    searchBox.applyFontToAllText (searchFont);
    const auto border = searchBox.getBorder();
    // Needs the bounds and the border as they are now, so the box has to be placed before this.
    const int inside = searchBox.getHeight() - border.getTopAndBottom();
    const int textH = (int)std::ceil (searchFont.getHeight());
    // The usual indent is 4. If the text does not fit under it, it is centred: 20 inside and a
    // text height of 17 give (20 - 17) / 2 = 1.
    const int topIndent = (4 + textH <= inside) ? 4 : juce::jmax (0, (inside - textH) / 2);
    searchBox.setIndents (searchBox.getLeftIndent(), topIndent);

    starLabel.setFont (juce::Font (10.0f * s));
}

// Each jmin takes no more than is left, so on a low browser the list shrinks to 0 first and no
// height turns negative. At 720 by 480, H starts at 460, is 432 below the top row and ends as a
// list height of 358.
void NVBankBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    const int m = scaled (10);
    const int W = juce::jmax (0, w - 2 * m);
    int H = juce::jmax (0, h - 2 * m);

    const int rowH = juce::jmin (H, scaled (22));
    H -= rowH;
    const int rowGap = juce::jmin (H, scaled (6));
    H -= rowGap;
    const int listTop = m + rowH + rowGap;
    layoutTopRow (m, W, rowH);

    const int buttonH = juce::jmin (H, scaled (24));
    const int buttonsTop = listTop + H - buttonH;
    H -= buttonH;
    H -= juce::jmin (H, scaled (6));
    // The strip for the detail box, between two gaps of 6.
    H -= juce::jmin (H, scaled (38));
    H -= juce::jmin (H, scaled (6));
    const int listH = H;

    const int catW = juce::jmin (W, scaled (190));
    const int gap = juce::jmin (W - catW, scaled (8));
    categoryList.setBounds (m, listTop, catW, listH);
    presetList.setBounds (m + catW + gap, listTop, W - catW - gap, listH);
    for (auto* list : {static_cast<juce::ListBox*> (&categoryList), static_cast<juce::ListBox*> (&presetList)})
    {
        list->setRowHeight (juce::jmax (1, scaled (24)));
        list->updateContent();
    }

    const int buttonGap = scaled (6);
    // At W = 700 this is 670 / 6 = 111, and the 4 pixels lost in the division stay free at the
    // right. Below five gaps of width it goes negative, which the jmax in the loop turns into 0.
    const int bw = (W - 5 * buttonGap) / 6;
    int x = m, rest = W;
    for (auto* button : actionButtons())
    {
        const int width = juce::jmax (0, juce::jmin (rest, bw));
        button->setBounds (x, buttonsTop, width, buttonH);
        const int step = width + juce::jmin (rest - width, buttonGap);
        x += step;
        rest -= step;
    }

    layoutPanels();
}

void NVBankBrowser::layoutPanels()
{
    const int w = getWidth(), h = getHeight();
    const int pw = juce::jmax (0, w - 2 * (w / 6));
    const int ph = juce::jmax (0, h - 2 * (h / 8));
    // The panel's design size is 480 by 276. At 720 by 480 it gets 480 by 360 and keeps the wide
    // margins.
    if (ph >= juce::roundToInt (pw / 480.0 * 276.0))
    {
        savePanel.setBounds (w / 6, h / 8, pw, ph);
    }
    else
    {
        const int margin = juce::jmax (4, h / 40);
        const int avail = juce::jmax (0, h - 2 * margin);
        // Too low for those margins, so the panel is scaled as a whole inside a thin one. At 720
        // by 300, avail is 286 and z is 1, giving 480 by 276 instead of a height of 226.
        const double z = juce::jmin (avail / 276.0, pw / 480.0);
        const int panelH = juce::jmin (juce::roundToInt (276.0 * z), avail);
        const int panelW = juce::roundToInt (480.0 * z);
        savePanel.setBounds (w / 2 - panelW / 2, h / 2 - panelH / 2, panelW, panelH);
    }

    if (saveScrim.isVisible())
        updateScrim (true);

    warningPanel.setBounds (
        juce::roundToInt (0.1 * w), juce::roundToInt (0.3 * h), juce::roundToInt (0.8 * w), juce::roundToInt (0.4 * h));
}

juce::Rectangle<int> NVBankBrowser::detailBoxBounds() const
{
    // The 30 is the button height of 24 plus the gap of 6 that resized takes off separately.
    const int m = scaled (10);
    const int H = juce::jmax (0, getHeight() - 2 * m);
    const int below = H - juce::jmin (H, scaled (30));
    const int boxH = juce::jmin (below, scaled (38));
    return {m, m + below - boxH, juce::jmax (0, getWidth() - 2 * m), boxH};
}

// The first text that is not empty wins: a running status, the hovered row, the selected row, then
// the search status. A statusExpiry of 0 means no status is running.
juce::String NVBankBrowser::bottomLineText() const
{
    if (statusExpiry != 0 && statusText.isNotEmpty())
        return statusText;
    if (hoverDetail.isNotEmpty())
        return hoverDetail;
    if (selectionDetail.isNotEmpty())
        return selectionDetail;
    return searchStatusText();
}

void NVBankBrowser::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const float s = (float)getWidth() / (float)designWidth;

    const auto frame = getLocalBounds().toFloat();
    g.setColour (p[4]);
    g.fillRoundedRectangle (frame, 8.0f * s);
    g.setColour (p[69]);
    g.drawRoundedRectangle (frame, 8.0f * s, 1.4f * s);

    const auto box = detailBoxBounds();
    g.setColour (p[8]);
    g.fillRoundedRectangle (box.toFloat(), 4.0f * s);

    const int m = scaled (10), inset = scaled (4);
    g.setColour (p[27]);
    g.setFont (juce::Font (15.0f * s));
    // The left edge is 2 * m because the box itself starts at m and the text is padded by another
    // m. drawFittedText may wrap to two lines and squeezes what is still too long.
    g.drawFittedText (bottomLineText(),
                      2 * m,
                      box.getY() + inset,
                      juce::jmax (0, box.getWidth() - 2 * m),
                      juce::jmax (0, box.getHeight() - 2 * inset),
                      juce::Justification::centredLeft,
                      2);
}
