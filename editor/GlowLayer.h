#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// The cached glow of one drawn element. The glow image is rendered again only when the
// caller's key or the element's place changes; otherwise every paint just draws it.
class GlowLayer
{
public:
    GlowLayer() = default;
    ~GlowLayer() = default;
    GlowLayer (GlowLayer&&) noexcept = default;
    GlowLayer& operator= (GlowLayer&&) noexcept = default;

    // Only while a glow is rendered; empty otherwise, except in a layer drawn through
    // drawChangingGlow, which keeps them with the element's own drawing (sourceImage, at render
    // scale) so that a later render redoes only the part that changed.
    juce::Image wideBlurImage, narrowBlurImage, sourceImage;
    // The cached result, ARGB, covering area (stretched onto it when renderScale is 0.5).
    juce::Image glowImage;
    float renderScale = 1.0f;
    juce::Rectangle<int> area;
    // What was rendered, as the caller described it; -1 while nothing is cached.
    std::int64_t key = -1;
    // The glow image resampled once to the device's pixels, so that a paint only copies it;
    // unused while the glow image already lands on them (render scale 1, device scale 1).
    // displayPlacement is where it was made for: the glow image's device transform, its
    // translation cut to the fraction of a pixel. Its pixels are reused when the size stays.
    mutable juce::Image displayImage;
    mutable juce::AffineTransform displayPlacement;
    mutable bool displayValid = false;
    // The glow image's pixels rendered again since the device copy was made.
    mutable juce::Rectangle<int> displayDirty;

    JUCE_DECLARE_NON_COPYABLE (GlowLayer)
};

/** Blur radii (Gaussian sigma, px) and the margin the glow needs around an element. */
struct GlowStrength
{
    float wideRadius, narrowRadius;
    int margin;

    /** 2 and 3 are the stronger glows; any other value is the normal one. */
    static GlowStrength forStrength (int strength) noexcept;
};

/** Folds values into a 64-bit key: each value is xor-ed in, then the sum is multiplied by the FNV prime. */
class GlowKeyMix
{
public:
    GlowKeyMix& add (std::uint64_t value) noexcept
    {
        hash = (hash ^ value) * 0x100000001b3ull;
        return *this;
    }
    GlowKeyMix& add (float value) noexcept;
    GlowKeyMix& add (int value) noexcept { return add ((std::uint64_t) (std::int64_t) value); }
    GlowKeyMix& add (std::int64_t value) noexcept { return add ((std::uint64_t) value); }
    GlowKeyMix& add (juce::Colour colour) noexcept { return add ((std::uint64_t) colour.getARGB()); }

    std::int64_t value() const noexcept { return (std::int64_t) hash; }

private:
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

/** Area sides above this get no glow at all; areas above glowHalfScalePixels render at half size. */
constexpr int glowMaxSide = 4096;
constexpr int glowHalfScalePixels = 20000;

/** Draws the glow of what draw paints inside bounds (cached in layer under key), then draw itself on top. */
void drawGlow (juce::Graphics& g,
               GlowLayer& layer,
               std::int64_t key,
               juce::Rectangle<float> bounds,
               int strength,
               const std::function<void (juce::Graphics&)>& draw);

/** As drawGlow, for an element that changed only inside changed (in g's coordinates) since the
    layer's last render: a new key then renders the glow again only around that part, when the area
    stays. An empty changed renders it whole. Returns whether the glow was rendered. */
bool drawChangingGlow (juce::Graphics& g,
                       GlowLayer& layer,
                       std::int64_t key,
                       juce::Rectangle<float> bounds,
                       int strength,
                       const std::function<void (juce::Graphics&)>& draw,
                       juce::Rectangle<float> changed);

/** Renders a new glow of draw over area into layer's glow image and sets its render scale; with
    keepSources the layer keeps what a later updateGlowLayer needs, reusing its images. */
void renderGlowLayer (GlowLayer& layer,
                      juce::Rectangle<int> area,
                      float wideRadius,
                      float narrowRadius,
                      const std::function<void (juce::Graphics&)>& draw,
                      bool keepSources = false);

/** Renders layer's glow again only where changed (in the area's coordinates, as draw paints) can
    reach, from the sources a keepSources render left; false, changing nothing, when it has none. */
bool updateGlowLayer (GlowLayer& layer,
                      juce::Rectangle<float> changed,
                      float wideRadius,
                      float narrowRadius,
                      const std::function<void (juce::Graphics&)>& draw);

/** Draws layer's blurs into a clear image whose top left is origin in the glow image. */
void compositeGlow (const GlowLayer& layer, juce::Image& into, juce::Point<int> origin);

/** The three box widths whose successive box blurs approximate a Gaussian of sigma. */
std::array<int, 3> glowBoxWidths (float sigma) noexcept;

/** Three running-sum box blurs in place, rows then columns, each channel apart; edges fade to zero. */
void boxBlurGlow (juce::Image& image, float sigma);

/** Draws layer's glow image onto area at full opacity, through its device copy when it needs resampling. */
void drawGlowImage (juce::Graphics& g, const GlowLayer& layer, juce::Rectangle<int> area);

/** Fills target with source drawn through transform (a scale and a translation), as JUCE's software
    renderer draws it with bilinear filtering into a cleared image. Both images ARGB. A non-empty
    region writes only the target pixels inside it. */
void resampleGlowImage (const juce::Image& source,
                        juce::Image& target,
                        juce::AffineTransform transform,
                        juce::Rectangle<int> region = {});

/** Text with letter spacing on a baseline, with a normal glow, in g's current font. flags: 4 centres on x, 2 ends at x. */
void drawGlowText (juce::Graphics& g,
                   GlowLayer& layer,
                   const juce::String& text,
                   float x,
                   float baseline,
                   float tracking,
                   juce::Colour colour,
                   int justificationFlags);

/** The glow of one line of spaced text, width wide, placed at x by flags and cached under its place and layoutTag; draw paints
 * it. */
void drawGlowSpacedLine (juce::Graphics& g,
                         GlowLayer& layer,
                         const juce::String& text,
                         float x,
                         float baseline,
                         float tracking,
                         juce::Colour colour,
                         int justificationFlags,
                         float width,
                         std::uint64_t layoutTag,
                         const std::function<void (juce::Graphics&)>& draw);

/** The same text without glow, one character at a time. */
void drawSpacedText (
    juce::Graphics& g, const juce::String& text, float x, float baseline, float tracking, int justificationFlags);

/** Width of a spaced text as drawSpacedText lays it out. */
float spacedTextWidth (const juce::Font& font, const juce::String& text, float tracking);

/** Strokes path (curved joints, rounded ends) with its glow. */
void drawGlowOutline (juce::Graphics& g,
                      GlowLayer& layer,
                      std::int64_t key,
                      const juce::Path& path,
                      juce::Colour colour,
                      float thickness,
                      int strength);

/** Advance width of a text, trailing spaces included; cached on the message thread. */
float measureGlyphWidth (const juce::Font& font, const juce::String& text);

/** A one-character text; on the message thread a shared copy, so drawing it allocates nothing. */
juce::String singleCharacterText (juce::juce_wchar character);

/** Number of nodes in the message thread's glyph width cache. */
std::size_t glyphWidthCacheNodes();

/** themeChanged of a widget that only needs redrawing: repaints it whole (a listener that is no component is left alone). */
void repaintOnThemeChange (PhosphorTheme::Listener& listener);
