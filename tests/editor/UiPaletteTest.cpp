/*
 * Checks the colour table that the editor's chrome paints from: its defaults, the values derived
 * from a theme, the choice of window palette, and the contrast arithmetic. Small helpers recompute
 * the theme colours, so the palette is not tested against itself. In the window tests each window
 * registers a source; painting a Menu looks up the right source, which overwrites the shared
 * UiPalette::current() just before the fill reads it. That shared palette and the registry outlive
 * a test, so tests unregister or prune their windows at the end.
 */
#include "editor/UiPalette.h"
#include "editor/PaletteRegistry.h"
#include "editor/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
::testing::AssertionResult nearColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The channels are widened to int so the difference can go negative before abs. Alpha gets no
    // tolerance: it is compared exactly below.
    const auto off = [&] (juce::uint8 a, juce::uint8 b) { return std::abs ((int)a - (int)b) > tolerance; };
    if (actual.getAlpha() != expected.getAlpha() || off (actual.getRed(), expected.getRed()) ||
        off (actual.getGreen(), expected.getGreen()) || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

double contrast (juce::Colour text, juce::Colour background)
{
    // The text is first laid over the background, so a translucent colour is judged by the colour
    // the eye sees. Sorting the two luminances makes the ratio work for light on dark and dark on
    // light; equal colours give 1.
    const auto l1 = relativeLuminance (background);
    const auto l2 = relativeLuminance (background.overlaidWith (text));
    return (std::max (l1, l2) + 0.05) / (std::min (l1, l2) + 0.05);
}

// The theme's two-colour blend written out: channel = dim + (bright - dim) x (level + shift), clamped.
juce::Colour blend (juce::uint32 dim, juce::uint32 bright, float level, float shift)
{
    const auto channel = [&] (int bitShift)
    {
        // Green at level 0.70 without shift: red is 31 + 20 x 0.7 = 45 and green 159 + 96 x 0.7 =
        // 226.2, so 226.
        const auto d = (double)((dim >> bitShift) & 0xFF), b = (double)((bright >> bitShift) & 0xFF);
        // A shifted level may fall below zero and is clamped per channel, not beforehand. Amber at
        // 0.18 - 0.2 = -0.02 has blue 71 x -0.02 = -1.42, which becomes 0, while its green channel
        // drops slightly below the dim colour.
        return (juce::uint8)std::lround (juce::jlimit (0.0, 255.0, d + (b - d) * ((double)level + shift)));
    };
    return juce::Colour (channel (16), channel (8), channel (0));
}

juce::Colour mix (juce::Colour a, juce::Colour b, double p)
{
    // Zero gives a and one gives b; the bytes are promoted to int, so y may be smaller than x.
    // From 2 toward 45 at 0.08 the result is 2 + 3.44, rounded to 5. The mixed colour is opaque
    // whatever alphas came in.
    const auto channel = [p] (juce::uint8 x, juce::uint8 y) { return (juce::uint8)std::lround (x + (y - x) * p); };
    return juce::Colour (
        channel (a.getRed(), b.getRed()), channel (a.getGreen(), b.getGreen()), channel (a.getBlue(), b.getBlue()));
}

// A bare editor window whose palette differs from the defaults in menuPanel alone, so one painted
// pixel tells which window's palette was in force.
struct Window : juce::Component
{
    explicit Window (juce::Colour menuColour)
    {
        palette[UiPalette::menuPanel] = menuColour;
        setSize (50, 50);
    }

    // What the editor registers: while this window exists, its palette becomes the current one.
    void registerSelf()
    {
        // Registration is a separate call, not part of the constructor, so a test decides which
        // window is the newest.
        registerPaletteSource (this,
                               [weak = SafePointer<Window> (this)]
                               {
                                   // The registry entry can outlive the window. The weak pointer
                                   // then turns the source into a no-op instead of a read from a
                                   // destroyed object.
                                   if (weak != nullptr)
                                       UiPalette::current() = weak->palette;
                               });
    }

    UiPalette palette;
};

struct Menu : juce::Component
{
    Menu() { setSize (10, 10); }
    void paint (juce::Graphics& g) override
    {
        // Must come before current() is read; otherwise the fill would use whatever the last
        // painted component had installed.
        applyPaletteFor (this);
        g.fillAll (UiPalette::current()[UiPalette::menuPanel]);
    }
};

juce::Colour painted (Menu& menu)
{
    // A software image keeps its pixels in memory, so the result can be read straight after
    // painting.
    auto image = juce::Image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    menu.paintEntireComponent (g, true);
    return image.getPixelAt (5, 5);
}

// All opaque, so a filled pixel can be compared exactly.
const juce::Colour red (0xFFFF0000), blue (0xFF0000FF), grey (0xFF808080);
} // namespace

// Expects current() to be untouched, so it has to run before the tests below that install other
// palettes in the same process.
TEST (UiPalette, DefaultsAreTheWarmBrownScheme)
{
    const std::pair<std::size_t, juce::uint32> table[] = {
        {3, 0xFF342B25},  {4, 0xFF2E2620},  {5, 0xFF3F352C},  {6, 0xFF342B25},  {7, 0xFF453A31},
        {8, 0xFF16160F},  {10, 0x0FFFFFFF}, {13, 0xFF453A31}, {14, 0xFF54473C}, {15, 0xFF000000},
        {23, 0xFFE4DCCF}, {24, 0xFFA2968A}, {25, 0x8CA2968A}, {26, 0xCCA2968A}, {27, 0xFFD9B36A},
        {28, 0xFFE4DCCF}, {33, 0x8CFFFFFF}, {48, 0xFFA05A14}, {50, 0xFFE8A83C}, {53, 0x38A05A14},
        {54, 0x4DA05A14}, {56, 0x38A05A14}, {69, 0xFF6B5A4B}, {70, 0x736B5A4B}, {73, 0xFF655547},
    };
    const UiPalette palette;
    EXPECT_EQ (palette.colours.size(), 82u);
    for (const auto& [entry, argb] : table)
        EXPECT_EQ (palette[entry].getARGB(), argb) << "entry " << entry;

    // Before any window registers, the chrome reads exactly these.
    EXPECT_TRUE (UiPalette::current() == palette);
    // Two calls return the same object: the palette is shared, and a write through one reference
    // is seen through the next.
    EXPECT_EQ (&UiPalette::current(), &UiPalette::current());
}

TEST (UiPalette, FromThemeFollowsTheBackgroundAndTheLevels)
{
    struct Type
    {
        PhosphorThemeType type;
        juce::uint32 dim, bright, background;
        float shift; // amber's neutral offset darkens every level by 0.2
    };
    // How an expected colour is made: level is a point on the theme's own blend, tint moves the
    // background toward the text colour, and the last two are fixed colours that need no number.
    enum Kind
    {
        level,
        tint,
        background,
        black
    };
    struct Rule
    {
        std::size_t entry;
        Kind kind;
        // A blend level for the level kind, a mixing proportion for tint, and unused for the other
        // two.
        float levelOrProportion;
        // Applied to level entries alone; the other kinds are compared as opaque colours.
        juce::uint8 alpha;
    };
    // Covers the same entries as the defaults table. Their alphas agree except for entry 54, which
    // is 0x4C here and 0x4D there.
    const Rule rules[] = {
        {3, tint, 0.08f, 0xFF},   {4, tint, 0.06f, 0xFF},   {5, tint, 0.03f, 0xFF},   {6, tint, 0.08f, 0xFF},
        {7, tint, 0.14f, 0xFF},   {8, background, 0, 0xFF}, {10, level, 0.70f, 0x0F}, {13, tint, 0.14f, 0xFF},
        {14, tint, 0.22f, 0xFF},  {15, black, 0, 0xFF},     {23, level, 0.70f, 0xFF}, {24, level, 0.30f, 0xFF},
        {25, level, 0.30f, 0x8C}, {26, level, 0.30f, 0xCC}, {27, level, 0.70f, 0xFF}, {28, level, 0.70f, 0xFF},
        {33, level, 0.70f, 0x8C}, {48, level, 0.55f, 0xFF}, {50, level, 0.85f, 0xFF}, {53, level, 0.55f, 0x38},
        {54, level, 0.55f, 0x4C}, {56, level, 0.55f, 0x38}, {69, level, 0.18f, 0xFF}, {70, level, 0.18f, 0x73},
        {73, level, 0.18f, 0xFF},
    };

    for (const auto& t : {Type{PhosphorThemeType::amber, 0xFFFFA500, 0xFFFFC247, 0xFF0A0500, -0.2f},
                          Type{PhosphorThemeType::green, 0xFF1F9F1F, 0xFF33FF33, 0xFF020802, 0.0f}})
    {
        SCOPED_TRACE ((int)t.type);
        PhosphorTheme theme;
        theme.setType (t.type);
        const auto p = UiPalette::fromTheme (theme);
        const auto bg = juce::Colour (t.background);
        // The text colour that tints lean toward. For amber the shift turns 0.70 into 0.50.
        const auto text = blend (t.dim, t.bright, 0.70f, t.shift);

        for (const auto& r : rules)
        {
            SCOPED_TRACE ("entry " + juce::String ((int)r.entry));
            switch (r.kind)
            {
                case level:
                    EXPECT_TRUE (
                        nearColour (p[r.entry], blend (t.dim, t.bright, r.levelOrProportion, t.shift).withAlpha (r.alpha), 1));
                    break;
                case tint:
                    // One step more tolerance than for a level, since the text colour is already
                    // rounded before it is mixed and rounded again.
                    EXPECT_TRUE (nearColour (p[r.entry], mix (bg, text, r.levelOrProportion), 2));
                    break;
                case background:
                    EXPECT_EQ (p[r.entry], bg);
                    break;
                case black:
                    EXPECT_EQ (p[r.entry], juce::Colour (0xFF000000));
                    break;
            }
        }
        // Both meet the same tint rule, but that allows a small difference; here they must be
        // identical.
        EXPECT_EQ (p[6], p[3]);
    }

    // The green theme's own published levels.
    PhosphorTheme green;
    green.setType (PhosphorThemeType::green);
    const auto g = UiPalette::fromTheme (green);
    EXPECT_EQ (g[23].getARGB(), 0xFF2DE22Du);
    // Level 0.30: 31 + 20 x 0.3 = 37 (0x25) and 159 + 96 x 0.3 = 187.8, rounded to 188 (0xBC).
    EXPECT_EQ (g[24].getARGB(), 0xFF25BC25u);
    EXPECT_EQ (g[25].getARGB(), 0x8C25BC25u);
}

TEST (UiPalette, EachWindowsChromePaintsWithItsOwnPalette)
{
    auto first = std::make_unique<Window> (red);
    auto second = std::make_unique<Window> (blue);
    first->registerSelf();
    second->registerSelf();

    Menu inFirst, inSecond, orphan;
    juce::Component band;
    first->addAndMakeVisible (band);
    band.addAndMakeVisible (inFirst); // a grandchild finds its window too
    second->addAndMakeVisible (inSecond);

    // Going red, blue, red shows that every paint installs its window's palette anew and does not
    // rely on the previous one.
    EXPECT_EQ (painted (inFirst), red);
    EXPECT_EQ (painted (inSecond), blue);
    EXPECT_EQ (painted (inFirst), red);

    // Outside every window: the newest live window.
    EXPECT_EQ (painted (orphan), blue);

    // The newest window closes without removing itself: its entry is skipped, then pruned.
    second->removeChildComponent (&inSecond);
    second.reset();
    // The closed window was the newest, so the search has to step past its dead entry to reach the
    // first window.
    EXPECT_EQ (painted (orphan), red);
    // Detached from its window, this menu is treated like the orphan.
    EXPECT_EQ (painted (inSecond), red);
    prunePaletteRegistry();
    // Pruning drops the dead entry and must leave the live one in use.
    EXPECT_EQ (painted (orphan), red);

    // With no window open, the chrome keeps whatever was installed last.
    UiPalette::current()[UiPalette::menuPanel] = grey;
    band.removeChildComponent (&inFirst);
    // The orderly way to close: the entry goes while the window is still alive, unlike the second
    // window above.
    unregisterPaletteSource (first.get());
    first.reset();
    prunePaletteRegistry();
    // No source is found, so applyPaletteFor leaves current() alone and the grey written above
    // shows.
    EXPECT_EQ (painted (orphan), grey);
    EXPECT_EQ (painted (inFirst), grey);
}

TEST (UiPalette, RegisteringAgainReplacesTheWindowsAction)
{
    Window window (red);
    int oldCalls = 0, newCalls = 0;
    registerPaletteSource (&window, [&oldCalls] { ++oldCalls; });
    registerPaletteSource (&window, [&newCalls] { ++newCalls; });

    Menu inside, orphan;
    window.addAndMakeVisible (inside);
    // The returned colour does not matter here. This menu reaches the action through its parent
    // window, the orphan through the newest entry, so the new action runs twice.
    painted (inside);
    painted (orphan);
    EXPECT_EQ (oldCalls, 0);
    EXPECT_EQ (newCalls, 2);

    // A null window or an empty action registers nothing.
    int strayCalls = 0;
    registerPaletteSource (nullptr, [&strayCalls] { ++strayCalls; });
    Window other (blue);
    registerPaletteSource (&other, {});
    // Had either call registered something, it would now be the newest entry. The third call to
    // the window's action shows that it still is.
    painted (orphan);
    EXPECT_EQ (strayCalls, 0);
    EXPECT_EQ (newCalls, 3);

    window.removeChildComponent (&inside);
    // The stored action refers to local counters, so it must leave the registry before this test
    // returns.
    unregisterPaletteSource (&window);
    prunePaletteRegistry();
}

TEST (UiPalette, RelativeLuminanceIsWcag2)
{
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colour (0xFFFFFFFF)), 1.0);
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colour (0xFF000000)), 0.0);
    // Each pure primary returns its own weight; the three add up to 1, the luminance of white.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xFFFF0000)), 0.2126, 1e-12);
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xFF00FF00)), 0.7152, 1e-12);
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xFF0000FF)), 0.0722, 1e-12);
    // Mid grey: ((0.50196 + 0.055) / 1.055)^2.4; a channel of 10 is on the linear segment.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xFF808080)), 0.2158605, 1e-6);
    // 10 / 255 is about 0.039, just under the point where the power curve takes over, so it is
    // merely divided by 12.92.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xFF0A0A0A)), 10.0 / 255.0 / 12.92, 1e-12);
    // Alpha plays no part in the luminance; callers overlay a translucent colour first.
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colour (0x20808080)), relativeLuminance (juce::Colour (0xFF808080)));
}

TEST (UiPalette, EnsureContrastKeepsLiftsOrGivesUp)
{
    // Its luminance is about 0.0052, so a ratio of 4.65 needs a text luminance near 4.65 x 0.0552
    // - 0.05 = 0.207.
    const juce::Colour darkBackground (0xFF101010);

    // Already readable: unchanged.
    for (const auto argb : {0xFFE4DCCFu, 0xFFFFC247u, 0xFF808080u})
        EXPECT_EQ (ensureContrast (juce::Colour (argb), darkBackground).getARGB(), argb);

    // Dark red: brightening alone gets there; the hue and full saturation stay.
    const auto lifted = ensureContrast (juce::Colour (0xFF400000), darkBackground);
    EXPECT_GE (contrast (lifted, darkBackground), 4.65);
    EXPECT_EQ (lifted.getGreen(), 0);
    EXPECT_EQ (lifted.getBlue(), 0);
    // Full red would reach about 4.76 on this background, so the lift must stop a little short of
    // 255.
    EXPECT_LT (lifted.getRed(), 255);
    EXPECT_LT (contrast (juce::Colour ((juce::uint8) (lifted.getRed() - 3), 0, 0), darkBackground), 4.65); // the step before

    // Dark blue: even full brightness is too dark, so it is then desaturated toward white.
    const auto faded = ensureContrast (juce::Colour (0xFF000040), darkBackground);
    // Full blue gives only about 2.2 here, which is why brightness alone cannot do it.
    EXPECT_GE (contrast (faded, darkBackground), 4.65);
    EXPECT_EQ (faded.getBlue(), 255);
    // Losing saturation at a fixed hue raises red and green by equal amounts while blue stays at
    // its maximum.
    EXPECT_EQ (faded.getRed(), faded.getGreen());
    EXPECT_GT (faded.getRed(), 0);
    // Six less in both channels falls short, so the colour was not faded much further than needed.
    EXPECT_LT (
        contrast (juce::Colour ((juce::uint8) (faded.getRed() - 6), (juce::uint8) (faded.getGreen() - 6), 255), darkBackground),
        4.65);

    // A translucent text is judged as it will look, and keeps its alpha.
    const auto translucent = ensureContrast (juce::Colour (0x80000040), darkBackground);
    EXPECT_EQ (translucent.getAlpha(), 0x80);
    EXPECT_GE (contrast (translucent, darkBackground), 4.65);
    // About half of the dark background shows through, so the colour itself has to be lighter than
    // its opaque counterpart.
    EXPECT_GT (translucent.getRed(), faded.getRed());

    // White on white can never get there: after 200 rounds it comes back as it was.
    EXPECT_EQ (ensureContrast (juce::Colours::white, juce::Colours::white), juce::Colours::white);
}
