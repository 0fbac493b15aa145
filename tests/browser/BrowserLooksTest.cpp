/*
 * Checks how the bank browser is drawn and coloured, and how keyboard focus moves inside its
 * panels. Painting tests render into an image or a recording context and compare pixels or fonts,
 * while colour tests compare look-and-feel and component colours with entries of the process-wide
 * UiPalette. Tests that write to that palette hold a PaletteGuard, since the change would
 * otherwise leak into later tests. A palette change reaches the look-and-feel or the child
 * components once the matching apply call has run.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserLAF.h"
#include "browser/EdgeButtonLAF.h"
#include "browser/GlyphFitLAF.h"
#include "editor/RecordingContext.h"
#include "editor/UiPalette.h"

using namespace browsertest;

namespace
{
// Restores the process-wide palette a test changes.
struct PaletteGuard
{
    // A copy taken on construction, so the guard must be declared before the first palette write.
    // The destructor also runs when a failed ASSERT leaves the test early.
    UiPalette saved = UiPalette::current();
    ~PaletteGuard() { UiPalette::current() = saved; }
};

// Calls paint directly, so the image holds the browser's own drawing without its child components.
// It starts fully transparent.
juce::Image paintBrowser (NVBankBrowser& b)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    b.paint (g);
    return image;
}
} // namespace

TEST (BankBrowserPaint, FrameDetailBoxAndBottomLineOrder)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    const auto& p = UiPalette::current();

    const auto image = paintBrowser (b);
    EXPECT_EQ (image.getPixelAt (5, 240), p[4]) << "frame fill";
    EXPECT_EQ (image.getPixelAt (700, 5), p[4]);
    EXPECT_EQ (image.getPixelAt (15, 405), p[8]) << "detail box";
    EXPECT_EQ (image.getPixelAt (705, 437), p[8]);
    const auto edge = image.getPixelAt (0, 240);
    // The 1.4 px outline centred on the edge: 0.7 of the edge pixel in entry 69 over entry 4.
    EXPECT_NEAR (edge.getRed(), 0.7 * p[69].getRed() + 0.3 * p[4].getRed(), 3) << "outline";
    EXPECT_NEAR (edge.getGreen(), 0.7 * p[69].getGreen() + 0.3 * p[4].getGreen(), 3);

    // The bottom line: live status, then hover, then selection, then the search's line.
    HeldClock clock;
    // The three sources are set from the lowest priority to the highest, so each new one must
    // displace the line before it.
    b.selectionDetail = "selection";
    EXPECT_EQ (b.bottomLineText(), "selection");
    b.hoverDetail = "hover";
    EXPECT_EQ (b.bottomLineText(), "hover");
    b.setStatus ("status");
    EXPECT_EQ (b.bottomLineText(), "status");
    // Painted while the status is live; the pixel count at the end of the test needs this image,
    // not a later one.
    const auto withStatus = paintBrowser (b);
    // Moves the held clock past the status's lifetime. The timer callback is then called by hand,
    // so the test does not wait for real time.
    clock.advance (4001);
    b.timerCallback();
    // The tick also renews the hover line from the pointer, wherever the display has it.
    EXPECT_EQ (b.hoverDetail, b.hoverTextAt (b.getMouseXYRelative()));
    EXPECT_EQ (b.bottomLineText(), b.hoverDetail.isNotEmpty() ? b.hoverDetail : juce::String ("selection"))
        << "the details return when the status expires";
    // Cleared by hand because the pointer may rest on something that has a hover text.
    b.hoverDetail = {};
    EXPECT_EQ (b.bottomLineText(), "selection");

    // Text in entry 27 inside the box's text area.
    int accent = 0;
    // The scan stays inside the detail box, so the frame is not counted. The margin of 40 in red
    // ignores the fill and faint antialiased edges, leaving the strokes of the text.
    for (int y = 406; y < 436; ++y)
        for (int x = 20; x < 700; ++x)
            if (withStatus.getPixelAt (x, y).getRed() > p[8].getRed() + 40)
                ++accent;
    EXPECT_GT (accent, 20);
}

TEST (BankBrowserLooks, PaletteColourIdsAndThemeSwitch)
{
    PaletteGuard guard;
    BrowserLookAndFeel laf;
    laf.applyPaletteColours();

    struct Row
    {
        int id;
        juce::uint32 argb;
    };
    // Default palette bytes; thumb = 0x6B5A4B brighter(0.15), track = 0x3F352C darker(0.25).
    const Row table[] = {
        {juce::TextButton::buttonColourId, 0xff453a31},     {juce::TextButton::buttonOnColourId, 0xff54473c},
        {juce::TextButton::textColourOffId, 0xffe4dccf},    {juce::TextButton::textColourOnId, 0xffe4dccf},
        {juce::ComboBox::outlineColourId, 0xff6b5a4b},      {juce::ToggleButton::textColourId, 0xffe4dccf},
        {juce::ToggleButton::tickColourId, 0xffe8a83c},     {juce::ToggleButton::tickDisabledColourId, 0xff6b5a4b},
        {juce::TextEditor::backgroundColourId, 0xff3f352c}, {juce::TextEditor::textColourId, 0xffe4dccf},
        {juce::TextEditor::outlineColourId, 0xff6b5a4b},    {juce::TextEditor::focusedOutlineColourId, 0xffa05a14},
        {juce::TextEditor::highlightColourId, 0x66a05a14},  {juce::TextEditor::highlightedTextColourId, 0xffe4dccf},
        {juce::CaretComponent::caretColourId, 0xffe8a83c},  {juce::ScrollBar::thumbColourId, 0xff7e6f62},
        {juce::ScrollBar::trackColourId, 0xff322a23},       {juce::ListBox::backgroundColourId, 0xff3f352c},
        {juce::ListBox::outlineColourId, 0xff6b5a4b},
    };
    // The full ARGB value is compared, so alpha counts too: the highlight colour must keep its
    // 0x66 while the other rows are opaque. For the thumb's red, 0x6B is 107 and 255 - 148 / 1.15
    // gives 126, or 0x7e.
    for (const auto& row : table)
        EXPECT_EQ (laf.findColour (row.id).getARGB(), row.argb) << std::hex << row.id;

    // Another theme: every id follows on the next application.
    UiPalette::current()[69] = juce::Colour (0xff102030);
    // Entry 5 feeds the scroll bar track and entry 69 both the list outline and the thumb, so two
    // writes move all three colours checked below.
    UiPalette::current()[5] = juce::Colour (0xff405060);
    laf.applyPaletteColours();
    EXPECT_EQ (laf.findColour (juce::ListBox::outlineColourId).getARGB(), 0xff102030u);
    // Traced for red: 0x10 is 16, and 255 - 239 / 1.15 gives 47, or 0x2f. For the track, 0x40 is
    // 64, and 64 * 0.8 gives 51, or 0x33.
    EXPECT_EQ (laf.findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xff2f3d4bu); // 255 - (255 - c) / 1.15
    EXPECT_EQ (laf.findColour (juce::ScrollBar::trackColourId).getARGB(), 0xff33404cu); // c * 0.8
}

TEST (BankBrowserLooks, ThemeColoursReachTheChildrenAndTheOkText)
{
    PaletteGuard guard;
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // A reference to the live palette, not a copy, so the writes below are what the browser reads.
    auto& p = UiPalette::current();

    // The amber OK face is bright: the dark panel fill reads better on it than the strong text.
    EXPECT_EQ (b.savePanel.okButton.findColour (juce::TextButton::textColourOffId), p[3]);
    EXPECT_EQ (b.warningPanel.okButton.findColour (juce::TextButton::buttonColourId), p[50]);
    EXPECT_EQ (b.saveButton.findColour (juce::TextButton::buttonColourId), p[7]);
    EXPECT_EQ (b.starButton.findColour (juce::TextButton::textColourOnId), p[48]);
    EXPECT_EQ (b.searchBox.findColour (juce::TextEditor::highlightColourId), p[53]);

    // The OK text is chosen by contrast with its face, entry 50. With a dark face the choice moves
    // from entry 3 to entry 23, in both panels.
    p[50] = juce::Colour (0xff202020); // a dark face: the strong text wins
    p[7] = juce::Colour (0xff123456);
    // The children hold colours set on them earlier, so they keep the old theme until this call
    // sets them again.
    b.applyThemeColours();
    EXPECT_EQ (b.savePanel.okButton.findColour (juce::TextButton::textColourOffId), p[23]);
    EXPECT_EQ (b.warningPanel.okButton.findColour (juce::TextButton::textColourOffId), p[23]);
    EXPECT_EQ (b.closeButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff123456));
}

TEST (BankBrowserLooks, ToggleTextIsNotCappedAndButtonTextFollowsTheHeight)
{
    BrowserLookAndFeel laf;
    juce::ToggleButton toggle ("Toggle");
    toggle.setSize (200, 40);
    // The recording context keeps the last font set, which lets the test read the text height
    // after drawing without examining pixels.
    RecordingContext context ({0, 0, 200, 40});
    juce::Graphics g (context);
    laf.drawToggleButton (g, toggle, false, false);
    // 0.75 of the height of 40. JUCE's own drawing stops at 15, so 30 shows that the cap is gone.
    EXPECT_FLOAT_EQ (context.getFont().getHeight(), 30.0f);

    juce::TextButton button ("B");
    // 0.6 of the height of 50, where JUCE's own button font stops at 16.
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 50).getHeight(), 30.0f);
}

TEST (BankBrowserLooks, EdgeButtonFormsAndFocusRing)
{
    const juce::Colour face (0xff4080c0), ring (0xffffffff);
    // Draws one state of the button on a fresh transparent image and returns a single pixel, the
    // centre by default, so no state carries over and alpha 0 means nothing was drawn there.
    const auto centre = [&] (bool filled, bool highlighted, bool down, bool focused, juce::Point<int> at = {30, 15})
    {
        juce::Image image (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (image);
        drawEdgeButton (g, {0, 0, 60, 30}, face, ring, filled, highlighted, down, focused);
        return image.getPixelAt (at.x, at.y);
    };

    EXPECT_EQ (centre (false, false, false, false).getAlpha(), 0) << "outline form: no fill";
    EXPECT_EQ (centre (false, true, false, false).getAlpha(), 0x40);
    // Pressing fills even the outline form with the plain face, while the filled form darkens so
    // that the press still shows.
    EXPECT_EQ (centre (false, false, true, false), face);
    EXPECT_EQ (centre (true, false, false, false), face);
    EXPECT_EQ (centre (true, false, true, false), face.darker (0.25f));
    EXPECT_EQ (centre (true, true, false, false), face.brighter (0.12f));
    EXPECT_NE (centre (false, false, false, false, {30, 0}).getAlpha(), 0) << "the outline";

    // The ring: k = max(0.125 x 29, 2) = 3.6 inside the face's edge, on the focused button only.
    const juce::Point<int> ringPoint{30, 4};
    // The outline form is used because it leaves this pixel clear, so alpha here can come from the
    // ring alone.
    EXPECT_EQ (centre (false, false, false, false, ringPoint).getAlpha(), 0);
    EXPECT_GT (centre (false, false, false, true, ringPoint).getAlpha(), 0x80);
}

TEST (BankBrowserLooks, StarPathGeometry)
{
    const auto star = makeStarPath (40.0f, 30.0f);
    // Sized from the 30 and not the 40: R is 10.8 and r about 4.54, both measured from the centre
    // at (20, 15).
    const float R = 0.36f * 30.0f, r = 0.42f * R;
    juce::Path::Iterator it (star);
    std::vector<juce::Point<float>> points;
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({it.x1, it.y1});
    // Five tips and five notches. This must stop the test on failure, because the points are
    // indexed below.
    ASSERT_EQ (points.size(), 10u);
    EXPECT_NEAR (points[0].x, 20.0f, 1e-4f);
    EXPECT_NEAR (points[0].y, 15.0f - R, 1e-4f) << "the first point straight up";
    // Even indices are tips at R and odd ones notches at r, so the outline has to alternate
    // strictly.
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR (points[i].getDistanceFrom ({20.0f, 15.0f}), i % 2 == 0 ? R : r, 1e-4f) << i;
    EXPECT_GT (points[1].x, 20.0f) << "clockwise on screen";
}

TEST (BankBrowserLooks, PanelFocusOrderWrapsAndSkipsAReadOnlyName)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    auto& sp = b.savePanel;
    EXPECT_EQ (b.nextPanelFocus (&sp.nameEditor, true), nullptr) << "no panel open";

    sp.setVisible (true);
    // The order of OK and Cancel follows their left edges, so the bounds are set by hand: 300 puts
    // OK before Cancel at 390.
    sp.okButton.setBounds (300, 300, 80, 24);
    sp.cancelButton.setBounds (390, 300, 80, 24);
    juce::Component* name = &sp.nameEditor;
    juce::Component* desc = &sp.descriptionEditor;
    juce::Component* tags = &sp.tagsEditor;
    juce::Component* ok = &sp.okButton;
    juce::Component* cancel = &sp.cancelButton;

    const struct
    {
        juce::Component* from;
        bool forward;
        juce::Component* to;
    } table[] = {
        {name, true, desc},
        {tags, true, ok},
        {ok, true, cancel},
        {cancel, true, name},
        {name, false, cancel},
        {nullptr, true, name},
        {nullptr, false, cancel},
        {&b.presetList, true, name},
    };
    // With no starting component, or one outside the panel such as the preset list, focus enters
    // at the first stop going forward and at the last going backward.
    for (const auto& row : table)
        EXPECT_EQ (b.nextPanelFocus (row.from, row.forward), row.to);

    sp.nameEditor.setReadOnly (true);
    // The wrap from Cancel would land on the name; being read-only it is passed over for the
    // description.
    EXPECT_EQ (b.nextPanelFocus (cancel, true), desc);
    sp.cancelButton.setBounds (100, 300, 80, 24); // now left of OK
    EXPECT_EQ (b.nextPanelFocus (tags, true), cancel);
    sp.okButton.setBounds (100, 300, 80, 24); // equal left edges: OK first
    EXPECT_EQ (b.nextPanelFocus (tags, true), ok);

    // The save panel is still visible here, so the results also show that the warning panel takes
    // precedence while both are open.
    b.warningPanel.setVisible (true);
    b.warningPanel.okButton.setBounds (10, 150, 80, 24);
    b.warningPanel.cancelButton.setBounds (100, 150, 80, 24);
    EXPECT_EQ (b.nextPanelFocus (&b.warningPanel.cancelButton, true), &b.warningPanel.okButton);
    b.warningPanel.cancelButton.setVisible (false);
    // With Cancel hidden OK is the sole stop, and the wrap returns OK itself, not null.
    EXPECT_EQ (b.nextPanelFocus (&b.warningPanel.okButton, true), &b.warningPanel.okButton);
}
