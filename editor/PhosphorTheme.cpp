/*
 * Turns a brightness level, the hue type and an intensity offset into an opaque colour, and a
 * nominal size into a font. Amber and green blend between two end colours, while gold walks a
 * table of stops. The setters update the state first and call the listeners last, so a listener
 * that reads the theme back gets the new values.
 */
#include "PhosphorTheme.h"

#include "EmbeddedFonts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
struct TypeColours
{
    std::uint32_t dim, bright, background;
};

// Indexed by the integer value of PhosphorThemeType, so the rows must stay in the enum's order.
constexpr std::array<TypeColours, 3> typeColours{{
    {0xFFFFA500, 0xFFFFC247, 0xFF0A0500}, // amber
    {0xFF1F9F1F, 0xFF33FF33, 0xFF020802}, // green
    {0xFF665000, 0xFFFFE99B, 0xFF0A0800}, // gold: dim and bright are the ends of its ramp
}};

struct RampStop
{
    float level;
    std::uint32_t argb;
};

// Levels must rise strictly: the lookup takes the first stop at or above the level and divides by
// the gap to the one before.
constexpr std::array<RampStop, 6> goldRamp{{
    {0.18f, 0xFF665000},
    {0.30f, 0xFF806600},
    {0.40f, 0xFFA88200},
    {0.55f, 0xFFFFD700},
    {0.70f, 0xFFFFE14D},
    {0.85f, 0xFFFFE99B},
}};

constexpr float highlightLevel = 0.95f;
constexpr float minimumBrightestChannel = 0.06f;

float channel (std::uint32_t argb, int shift) noexcept
{
    return static_cast<float> ((argb >> shift) & 0xFFu) / 255.0f;
}
} // namespace

PhosphorTheme::PhosphorTheme() : primaryFace (embeddedfonts::createVt323()), secondaryFace (embeddedfonts::createShareTechMono())
{
}

juce::Colour PhosphorTheme::colour (float level) const
{
    // The highlight returns before the intensity offset is applied, so it looks the same at every
    // intensity. An unknown type gets green's.
    if (juce::approximatelyEqual (level, highlightLevel))
    {
        switch (type)
        {
            case PhosphorThemeType::amber:
                return juce::Colour (0xFFFFE0A0);
            case PhosphorThemeType::gold:
                return juce::Colour (0xFFFFEEC2);
            case PhosphorThemeType::green:
            default:
                return juce::Colour (0xFFDFFFE0);
        }
    }

    // A NaN level counts as 0 here, leaving just the offset.
    if (type == PhosphorThemeType::gold)
        return goldRampColour (std::isnan (level) ? intensityOffset : level + intensityOffset);

    return blendedColour (level);
}

juce::Colour PhosphorTheme::blendedColour (float level) const
{
    // Amber's neutral offset sits 0.2 below its bright end: -1..1 becomes -1..0.6.
    const float effectiveOffset = type == PhosphorThemeType::amber ? (intensityOffset + 1.0f) * 0.8f - 1.0f : intensityOffset;
    // A non-finite level would turn 0 x inf into NaN on a channel that dim and bright share.
    const float t = std::isnan (level) ? effectiveOffset : std::clamp (level + effectiveOffset, -1.0e6f, 1.0e6f);

    std::array<float, 3> rgb{};
    for (size_t i = 0; i < rgb.size(); ++i)
    {
        // The shift runs 16, 8, 0 for red, green and blue.
        const int shift = 16 - 8 * static_cast<int> (i);
        const float d = channel (dim, shift);
        const float b = channel (bright, shift);
        // Amber at level 0.5 and offset 0 has t = 0.5 - 0.2 = 0.3, so green goes from 165 towards
        // 194 and lands near 174.
        rgb[i] = std::clamp (d + (b - d) * t, 0.0f, 1.0f);
    }

    // A phosphor never goes fully black: the brightest channel stays at 0.06, keeping the hue.
    const float m = std::max ({rgb[0], rgb[1], rgb[2]});
    // One factor for all three channels keeps their ratios: a brightest channel of 0.03 doubles
    // each of them.
    if (m > 0.0f && m < minimumBrightestChannel)
    {
        for (auto& c : rgb)
            c *= minimumBrightestChannel / m;
    }
    else if (m <= 0.0f)
    {
        // With every channel at 0 there is no hue left to scale, so it is taken from dim. If dim
        // is black too, the result is a dark grey.
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = channel (dim, 16 - 8 * static_cast<int> (i)) * minimumBrightestChannel;

        if (rgb[0] <= 0.0f && rgb[1] <= 0.0f && rgb[2] <= 0.0f)
            rgb.fill (minimumBrightestChannel);
    }

    return juce::Colour::fromFloatRGBA (rgb[0], rgb[1], rgb[2], 1.0f);
}

juce::Colour PhosphorTheme::goldRampColour (float t)
{
    if (t <= goldRamp.front().level)
        return juce::Colour (goldRamp.front().argb);
    if (t >= goldRamp.back().level)
        return juce::Colour (goldRamp.back().argb);

    for (size_t i = 1; i < goldRamp.size(); ++i)
    {
        if (goldRamp[i].level >= t)
        {
            const auto& lower = goldRamp[i - 1];
            const auto& upper = goldRamp[i];
            // Level 0.625 lies between the stops 0.55 and 0.70, so p is 0.075 / 0.15 = 0.5, an
            // even mix.
            const float p = std::clamp ((t - lower.level) / (upper.level - lower.level), 0.0f, 1.0f);
            return juce::Colour (lower.argb).interpolatedWith (juce::Colour (upper.argb), p);
        }
    }

    return juce::Colour (goldRamp.back().argb);
}

juce::Font PhosphorTheme::font (float size) const
{
    const bool green = type == PhosphorThemeType::green;
    const float height = size * 1.25f * (green ? 1.0f : 1.18f) * fontScale;
    const auto& face = green ? secondaryFace : primaryFace;
    if (face == nullptr)
        return juce::Font (height); // the embedded data failed to load: the default face beats a crash
    return juce::Font (face).withHeight (height);
}

juce::Typeface::Ptr PhosphorTheme::typeface() const
{
    return type == PhosphorThemeType::green ? secondaryFace : primaryFace;
}

void PhosphorTheme::setType (PhosphorThemeType newType)
{
    if (newType == type)
        return;

    // The type has to be stored before applyTypeColours(), which reads it. Listeners are called
    // even for a type without a table row.
    type = newType;
    applyTypeColours();
    listeners.call ([] (Listener& l) { l.themeChanged(); });
}

void PhosphorTheme::setIntensityOffset (float newOffset)
{
    // NaN would pass through the clamp and never equal the stored offset, so each call would
    // notify again.
    if (std::isnan (newOffset))
        return;

    const float clamped = std::clamp (newOffset, -1.0f, 1.0f);
    // Compared after clamping, so 1.5 on top of a stored 1 notifies nobody.
    if (clamped == intensityOffset)
        return;

    intensityOffset = clamped;
    listeners.call ([] (Listener& l) { l.themeChanged(); });
}

void PhosphorTheme::applyTypeColours()
{
    const auto index = static_cast<int> (type);
    if (index < 0 || index >= static_cast<int> (typeColours.size()))
        return;

    const auto& colours = typeColours[static_cast<size_t> (index)];
    dim = colours.dim;
    bright = colours.bright;
    background = colours.background;
}

// The list holds plain pointers, so a listener must be removed before it is destroyed.
void PhosphorTheme::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void PhosphorTheme::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}
