/*
 * Pins down how the theme turns a type, an intensity offset and a level into a colour, which font
 * it hands out, and when it tells its listeners of a change. The colour tests build a new theme
 * for each combination and compare ARGB values, so no case inherits the settings of another. The
 * listener tests keep one theme and count callbacks through a sequence of setter calls, so there
 * the order of the calls matters.
 */
#include "editor/PhosphorTheme.h"
#include "editor/K4748FontLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Type = PhosphorThemeType;

// Sets up the caller's theme and returns that same object, so that a colour can be read in one
// expression. Nothing is copied; the theme has to outlive the result.
PhosphorTheme& themeOf (PhosphorTheme& theme, Type type, float offset)
{
    theme.setType (type);
    theme.setIntensityOffset (offset);
    return theme;
}

// Returns the largest difference over the four channels, so a tolerance of 1 allows each channel
// to be off by one. The 8-bit channels are promoted to int before the subtraction, so a negative
// difference does not wrap.
int channelDistance (juce::Colour a, std::uint32_t argb)
{
    const juce::Colour b (argb);
    return std::max ({std::abs (a.getRed() - b.getRed()),
                      std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue()),
                      std::abs (a.getAlpha() - b.getAlpha())});
}

// Counts the notifications. It does not unregister itself, so a test has to remove it from the
// theme before it goes out of scope.
struct CountingListener : PhosphorTheme::Listener
{
    void themeChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (PhosphorTheme, ColoursByTypeOffsetAndLevel)
{
    struct Case
    {
        Type type;
        float offset, level;
        std::uint32_t expected;
        int tolerance; // interpolated ramp points carry JUCE's 8-bit tween rounding
        const char* why;
    };
    // For amber the offset becomes 0.8 x offset - 0.2 and is added to the level, giving t between
    // dim (0xFFA500) and bright (0xFFC247). In the first row t = 0.3 - 0.2 = 0.1, so the green
    // channel is 165 + 0.1 x (194 - 165) = 167.9, rounded to 168 or 0xA8. Green adds the offset as
    // it is and may also run past both ends; gold moves between fixed stops and holds the first
    // and last colour beyond them.
    const std::vector<Case> cases{
        {Type::amber, 0.0f, 0.3f, 0xFFFFA807, 0, "amber's neutral offset is -0.2: t = 0.1"},
        {Type::amber, 1.0f, 0.85f, 0xFFFFCF67, 0, "offset 1 maps to 0.6: t = 1.45 runs past bright"},
        {Type::amber, -1.0f, 1.0f, 0xFFFFA500, 0, "offset -1 maps to -1: t = 0 is dim"},
        {Type::amber, 0.25f, 1.0f, 0xFFFFC247, 0, "offset 0.25 maps to 0: t = 1 is bright"},
        {Type::green, 0.0f, 0.0f, 0xFF1F9F1F, 0, "green level 0 is dim"},
        {Type::green, 0.0f, 0.3f, 0xFF25BC25, 0, ""},
        {Type::green, 0.0f, 0.7f, 0xFF2DE22D, 0, ""},
        {Type::green, 0.5f, 0.85f, 0xFF3AFF3A, 0, "t = 1.35 clamps green at 255"},
        {Type::green, 0.0f, -2.0f, 0xFF020A02, 0, "all channels clamp to 0: dim x 0.06"},
        {Type::green, 0.0f, -1.6f, 0xFF000F00, 0, "brightest channel 5.4/255 lifts to 0.06, hue kept"},
        {Type::gold, 0.0f, 0.7f, 0xFFFFE14D, 0, "exactly on stop 5"},
        {Type::gold, 0.0f, 0.55f, 0xFFFFD700, 0, "exactly on stop 4"},
        {Type::gold, 0.0f, 0.1f, 0xFF665000, 0, "below the first stop"},
        {Type::gold, 0.0f, 0.9f, 0xFFFFE99B, 0, "above the last stop"},
        {Type::gold, 0.0f, 0.35f, 0xFF947400, 1, "half way from stop 2 to stop 3"},
        {Type::gold, 0.0f, 0.625f, 0xFFFFDC26, 1, "half way from stop 4 to stop 5"},
        {Type::gold, 0.15f, 0.7f, 0xFFFFE99B, 0, "gold adds the offset without remapping"},
        {Type::gold, -1.0f, 0.85f, 0xFF665000, 0, ""},
    };

    for (const auto& c : cases)
    {
        PhosphorTheme theme;
        const auto colour = themeOf (theme, c.type, c.offset).colour (c.level);
        EXPECT_LE (channelDistance (colour, c.expected), c.tolerance)
            << "type " << static_cast<int> (c.type) << " offset " << c.offset << " level " << c.level << ": got "
            << colour.toDisplayString (true) << " (" << c.why << ")";
    }
}

TEST (PhosphorTheme, HighlightLevelIgnoresTheOffset)
{
    const std::vector<std::pair<Type, std::uint32_t>> highlights{
        {Type::amber, 0xFFFFE0A0},
        {Type::green, 0xFFDFFFE0},
        {Type::gold, 0xFFFFEEC2},
    };

    for (const auto& [type, expected] : highlights)
        for (float offset : {-1.0f, -0.3f, 0.0f, 0.6f, 1.0f})
        {
            PhosphorTheme theme;
            // Level 0.95 is a point of its own and not a threshold: in the table above, amber at
            // level 1.0 gets an ordinary ramp colour.
            EXPECT_EQ (themeOf (theme, type, offset).colour (0.95f).getARGB(), expected)
                << static_cast<int> (type) << " at " << offset;
            // A level just below must still go through the ramp, whatever the offset.
            EXPECT_NE (theme.colour (0.94f).getARGB(), expected);
        }
}

TEST (PhosphorTheme, EveryColourIsOpaqueAndNeverBlack)
{
    for (auto type : {Type::amber, Type::green, Type::gold})
        for (float offset : {-1.0f, 0.0f, 1.0f})
            for (float level : {-100.0f,
                                -1.0f,
                                0.0f,
                                0.5f,
                                1.0f,
                                100.0f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()})
            {
                PhosphorTheme theme;
                const auto c = themeOf (theme, type, offset).colour (level);
                EXPECT_EQ (c.getAlpha(), 255);
                // Green sets this bound: its brightest dim channel is 159, and 159 x 0.06 = 9.54.
                // Amber's is 255, giving 15.3, and gold never falls below its first stop, whose
                // red is 102.
                EXPECT_GE (std::max ({c.getRed(), c.getGreen(), c.getBlue()}), 9) << level; // dim x 0.06 at the least
            }
}

TEST (PhosphorTheme, TypeTablesAndUnknownTypes)
{
    PhosphorTheme theme;
    EXPECT_EQ (theme.getType(), Type::amber);
    EXPECT_EQ (theme.backgroundColour().getARGB(), 0xFF0A0500u);

    theme.setType (Type::green);
    EXPECT_EQ (theme.backgroundColour().getARGB(), 0xFF020802u);
    theme.setType (Type::gold);
    EXPECT_EQ (theme.backgroundColour().getARGB(), 0xFF0A0800u);

    // An unknown type keeps the colours it found, and is still a change.
    CountingListener listener;
    // Goes back to green before the listener is added, so that only the unknown type is counted.
    theme.setType (Type::green);
    theme.addListener (&listener);
    theme.setType (static_cast<Type> (7));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (theme.backgroundColour().getARGB(), 0xFF020802u);
    // With amber's remapping the same level would give t = 0.1 in place of 0.3, so this also shows
    // that an unknown type uses the offset unchanged.
    EXPECT_EQ (theme.colour (0.3f).getARGB(), 0xFF25BC25u); // green's dim and bright, no remap
    EXPECT_EQ (theme.colour (0.95f).getARGB(), 0xFFDFFFE0u);
    theme.removeListener (&listener);
}

TEST (PhosphorTheme, FontHeightsAndFaces)
{
    const SharedFontLookAndFeel fonts; // resolves bold requests as a window would

    struct Case
    {
        Type type;
        float fontScale;
        float expectedHeight;
        const char* face;
    };
    // The height is the requested 10 times a factor for the face, times the font scale: 10 x 1.25
    // = 12.5 for Share Tech Mono and 10 x 1.475 = 14.75 for VT323.
    const std::vector<Case> cases{
        {Type::green, 1.0f, 12.5f, "Share Tech Mono"},
        {Type::amber, 1.0f, 14.75f, "VT323"},
        {Type::gold, 1.0f, 14.75f, "VT323"},
        {Type::gold, 0.8055987f, 14.75f * 0.8055987f, "VT323"},
    };

    for (const auto& c : cases)
    {
        PhosphorTheme theme;
        theme.setType (c.type);
        theme.fontScale = c.fontScale;

        const auto font = theme.font (10.0f);
        EXPECT_NEAR (font.getHeight(), c.expectedHeight, 1.0e-4f);
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_EQ (font.getTypefacePtr()->getName(), c.face);
        EXPECT_EQ (theme.typeface()->getName(), c.face);

        // The style flag changes but the typeface must not: a bold or italic request that fell
        // through to a system font would show up here by its name.
        const auto bold = font.boldened();
        EXPECT_TRUE (bold.isBold());
        EXPECT_EQ (bold.getTypefacePtr()->getName(), c.face) << "bold lost the embedded face";
        EXPECT_EQ (font.italicised().getTypefacePtr()->getName(), c.face);
    }
}

TEST (PhosphorTheme, EqualValuesNotifyNobody)
{
    PhosphorTheme theme;
    CountingListener listener;
    theme.addListener (&listener);
    theme.addListener (&listener); // once only

    // These are the values a new theme starts with, so neither call is a change.
    theme.setType (Type::amber);
    theme.setIntensityOffset (0.0f);
    EXPECT_EQ (listener.calls, 0);

    // The value is clamped to 1 first and then compared with the stored 0, so this is one change.
    // Setting 1 afterwards equals the stored value and stays silent.
    theme.setIntensityOffset (3.0f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FLOAT_EQ (theme.getIntensityOffset(), 1.0f);
    theme.setIntensityOffset (1.0f);
    EXPECT_EQ (listener.calls, 1);

    theme.setIntensityOffset (-7.0f);
    EXPECT_FLOAT_EQ (theme.getIntensityOffset(), -1.0f);
    EXPECT_EQ (listener.calls, 2);

    // NaN is unequal to everything, so a plain comparison would take it for a change. It has to be
    // dropped, leaving both the offset and the count alone.
    theme.setIntensityOffset (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (theme.getIntensityOffset(), -1.0f);
    EXPECT_EQ (listener.calls, 2);

    theme.setType (Type::green);
    theme.setType (Type::green);
    EXPECT_EQ (listener.calls, 3);

    theme.fontScale = 0.5f; // a plain field: no notification
    EXPECT_EQ (listener.calls, 3);

    theme.removeListener (&listener);
    theme.setType (Type::gold);
    EXPECT_EQ (listener.calls, 3);
}

TEST (PhosphorTheme, ListenersMayLeaveDuringANotification)
{
    PhosphorTheme theme;

    // Removes itself, and optionally a second listener, from inside the callback, so the theme's
    // list shrinks while it is being walked.
    struct Leaving : PhosphorTheme::Listener
    {
        void themeChanged() override
        {
            ++calls;
            theme->removeListener (this);
            if (alsoRemove != nullptr)
                theme->removeListener (alsoRemove);
        }
        PhosphorTheme* theme = nullptr;
        PhosphorTheme::Listener* alsoRemove = nullptr;
        int calls = 0;
    };

    CountingListener first, last, removedByOther;
    Leaving leaving;
    leaving.theme = &theme;
    leaving.alsoRemove = &removedByOther;

    // The leaving listener has neighbours on both sides, so a walk that skipped an entry after a
    // removal would miss one of them.
    theme.addListener (&first);
    theme.addListener (&removedByOther);
    theme.addListener (&leaving);
    theme.addListener (&last);

    theme.setType (Type::green);
    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (last.calls, 1);
    // Whether this listener is reached before its removal depends on the order of the walk, so
    // both 0 and 1 are accepted. The same bound after the second change shows that it is not
    // called once removed.
    EXPECT_LE (removedByOther.calls, 1);

    theme.setType (Type::amber);
    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (first.calls, 2);
    EXPECT_EQ (last.calls, 2);
    EXPECT_LE (removedByOther.calls, 1);

    // The other two were removed during the first notification.
    theme.removeListener (&first);
    theme.removeListener (&last);
}
