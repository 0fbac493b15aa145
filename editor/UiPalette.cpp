/*
 * Fills the colour table that the chrome reads, either with fixed defaults or with colours derived
 * from a theme, and holds the one shared table. Derived fills are mostly mixes of background and
 * text colour, while highlights and dimmed texts are a theme colour at reduced alpha. Two free
 * functions measure luminance and lighten a text colour to make it stand out from its background.
 */
#include "UiPalette.h"

#include "PhosphorTheme.h"

#include <algorithm>
#include <cmath>

UiPalette::UiPalette()
{
    colours.fill (juce::Colour (0x00000000)); // entries nobody reads

    const auto set = [this] (Entry entry, juce::uint32 argb) { colours[entry] = juce::Colour (argb); };
    set (panelFill, 0xFF342B25);
    set (browserFill, 0xFF2E2620);
    set (fieldFill, 0xFF3F352C);
    set (menuPanel, 0xFF342B25);
    set (browserButtonFill, 0xFF453A31);
    set (barFill, 0xFF16160F);
    set (editorFill, 0x0FFFFFFF);
    set (buttonFace, 0xFF453A31);
    set (buttonFaceOn, 0xFF54473C);
    set (scrim, 0xFF000000);
    set (mainText, 0xFFE4DCCF);
    set (secondaryText, 0xFFA2968A);
    set (disabledText, 0x8CA2968A);
    set (hintText, 0xCCA2968A);
    set (barText, 0xFFD9B36A);
    set (buttonText, 0xFFE4DCCF);
    set (editorText, 0x8CFFFFFF);
    set (accent, 0xFFA05A14);
    set (caret, 0xFFE8A83C);
    set (selectedFill, 0x38A05A14);
    set (hoveredCategoryFill, 0x4DA05A14);
    set (hoveredMenuFill, 0x38A05A14);
    set (border, 0xFF6B5A4B);
    set (separator, 0x736B5A4B);
    set (arrowBoxOutline, 0xFF655547);
}

// Starts from the defaults, then assigns each entry named in the enum. A new entry has to be added
// here too, or it won't follow the theme.
UiPalette UiPalette::fromTheme (const PhosphorTheme& theme)
{
    UiPalette p;
    const auto bg = theme.backgroundColour();
    const auto text = theme.colour (0.70f);
    const auto secondary = theme.colour (0.30f);
    const auto accentColour = theme.colour (0.55f);
    const auto rule = theme.colour (0.18f);
    // Moves from the background towards the text colour: for opaque colours with channels 16 and
    // 216, a proportion of 0.08 gives about 32.
    const auto tint = [&] (float proportion) { return bg.interpolatedWith (text, proportion); };

    p[panelFill] = tint (0.08f);
    p[browserFill] = tint (0.06f);
    p[fieldFill] = tint (0.03f);
    // Copied, so panelFill has to be assigned first.
    p[menuPanel] = p[panelFill];
    p[browserButtonFill] = tint (0.14f);
    p[barFill] = bg;
    p[editorFill] = text.withAlpha ((juce::uint8)0x0F);
    p[buttonFace] = tint (0.14f);
    p[buttonFaceOn] = tint (0.22f);
    p[scrim] = juce::Colour (0xFF000000);
    p[mainText] = text;
    p[secondaryText] = secondary;
    p[disabledText] = secondary.withAlpha ((juce::uint8)0x8C);
    p[hintText] = secondary.withAlpha ((juce::uint8)0xCC);
    p[barText] = text;
    p[buttonText] = text;
    p[editorText] = text.withAlpha ((juce::uint8)0x8C);
    p[accent] = accentColour;
    p[caret] = theme.colour (0.85f);
    p[selectedFill] = accentColour.withAlpha ((juce::uint8)0x38);
    p[hoveredCategoryFill] = accentColour.withAlpha ((juce::uint8)0x4C);
    p[hoveredMenuFill] = accentColour.withAlpha ((juce::uint8)0x38);
    p[border] = rule;
    p[separator] = rule.withAlpha ((juce::uint8)0x73);
    p[arrowBoxOutline] = rule;
    return p;
}

UiPalette& UiPalette::current()
{
    static UiPalette palette;
    return palette;
}

double relativeLuminance (juce::Colour colour) noexcept
{
    // Undoes the sRGB curve. Channel 10 (0.039) takes the linear part and 11 (0.043) the power
    // part.
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = (double)channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

juce::Colour ensureContrast (juce::Colour text, juce::Colour background)
{
    constexpr int maxRounds = 200;
    constexpr double targetRatio = 4.65;

    for (int round = 0; round < maxRounds; ++round)
    {
        const auto l1 = relativeLuminance (background);
        // A translucent text is judged as it looks once laid over the background.
        const auto l2 = relativeLuminance (background.overlaidWith (text));
        // Tested before anything is changed, so a text that already meets the ratio comes back
        // untouched.
        if ((std::max (l1, l2) + 0.05) / (std::min (l1, l2) + 0.05) >= targetRatio)
            break;

        const auto hue = text.getHue();
        auto saturation = text.getSaturation();
        auto brightness = text.getBrightness();

        // Pure blue has full brightness yet only reaches (0.0722 + 0.05) / 0.05 = 2.4 on black, so
        // from there losing saturation is what adds luminance.
        if (brightness < 1.0f)
            brightness = std::min (brightness + 0.01f, 1.0f);
        else
            saturation = std::max (saturation - 0.02f, 0.0f);

        text = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f).withAlpha (text.getAlpha());
    }

    return text;
}
