/*
 * Draws an element with a soft glow beneath it, keeping the glow in the caller's GlowLayer between
 * paints. When the key or area differs from what the layer holds, the element is drawn off screen,
 * blurred at two radii and composited into glowImage, or only its changed part is redone. Painting
 * then places glowImage directly, or through a copy resampled to the device's pixel grid, before
 * the element itself is drawn on top. That copy belongs to the same layer and is written even
 * through a const reference, so a new glow has to mark it stale.
 */
#include "GlowLayer.h"

#include <cmath>
#include <cstring>

GlowStrength GlowStrength::forStrength (int strength) noexcept
{
    // The margin is 2.5 sigmas rounded up, so the normal glow gets ceil (11.25) = 12 pixels, and
    // the stronger two get 20 and 30.
    const auto make = [] (float wide, float narrow) { return GlowStrength{wide, narrow, (int) std::ceil (wide * 2.5f)}; };

    switch (strength)
    {
        case 2:
            return make (8.0f, 3.0f);
        case 3:
            return make (12.0f, 4.5f);
        default:
            return make (4.5f, 1.5f);
    }
}

GlowKeyMix& GlowKeyMix::add (float value) noexcept
{
    // The exact bits are hashed, so 1.0 and 1.25 stay distinct where a conversion to an integer
    // would fold both to 1. It also makes 0.0 and -0.0 different values.
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return add ((std::uint64_t) bits);
}

namespace
{
bool drawGlowOf (juce::Graphics& g,
                 GlowLayer& layer,
                 std::int64_t key,
                 juce::Rectangle<float> bounds,
                 int strength,
                 const std::function<void (juce::Graphics&)>& draw,
                 bool keepSources,
                 juce::Rectangle<float> changed)
{
    const auto radii = GlowStrength::forStrength (strength);
    // Rounding outwards before adding the margin keeps the area on whole pixels. With the normal
    // glow, x from 10.3 to 30.3 becomes 10 to 31, then -2 to 43.
    const auto area = bounds.getSmallestIntegerContainer().expanded (radii.margin);
    auto rendered = false;

    if (area.getWidth() > 0 && area.getHeight() > 0 && area.getWidth() <= glowMaxSide && area.getHeight() <= glowMaxSide)
    {
        // Only the key and the area are compared, so the key must change with whatever else alters
        // the picture, strength and colour included.
        if (key != layer.key || area != layer.area || ! layer.glowImage.isValid())
        {
            // The kept sources are positioned relative to layer.area, so a partial update is tried
            // only while the area is the same. If updateGlowLayer returns false, the whole glow is
            // rendered instead.
            const auto onlyChanged = keepSources && ! changed.isEmpty() && area == layer.area && layer.glowImage.isValid() &&
                                     updateGlowLayer (layer, changed, radii.wideRadius, radii.narrowRadius, draw);
            if (! onlyChanged)
                renderGlowLayer (layer, area, radii.wideRadius, radii.narrowRadius, draw, keepSources);
            layer.key = key;
            layer.area = area;
            rendered = true;
        }

        drawGlowImage (g, layer, area);
    }

    // Runs on cached paints too, and also when the area was too large or empty to have a glow.
    draw (g);
    return rendered;
}

// An image of the size asked for, the held one cleared when no one else holds it.
void reuseOrMake (juce::Image& image, int width, int height)
{
    // Image handles share their pixels, so clearing an image that has a second holder would wipe
    // that holder's picture as well.
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height && image.getReferenceCount() == 1)
        image.clear (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// Both images must have the same size and pixel format. Rows are copied one by one because the two
// line strides need not be equal.
void copyPixels (const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData in (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (to, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < in.height; ++y)
        std::memcpy (out.getLinePointer (y), in.getLinePointer (y), (size_t) in.width * (size_t) in.pixelStride);
}
} // namespace

void drawGlow (juce::Graphics& g,
               GlowLayer& layer,
               std::int64_t key,
               juce::Rectangle<float> bounds,
               int strength,
               const std::function<void (juce::Graphics&)>& draw)
{
    drawGlowOf (g, layer, key, bounds, strength, draw, false, {});
}

bool drawChangingGlow (juce::Graphics& g,
                       GlowLayer& layer,
                       std::int64_t key,
                       juce::Rectangle<float> bounds,
                       int strength,
                       const std::function<void (juce::Graphics&)>& draw,
                       juce::Rectangle<float> changed)
{
    return drawGlowOf (g, layer, key, bounds, strength, draw, true, changed);
}

void renderGlowLayer (GlowLayer& layer,
                      juce::Rectangle<int> area,
                      float wideRadius,
                      float narrowRadius,
                      const std::function<void (juce::Graphics&)>& draw,
                      bool keepSources)
{
    // The product is taken in 64 bits so large areas cannot overflow. An area of 200 x 100 is
    // exactly 20000 and stays at full scale; 201 x 100 renders at half, as 101 x 50.
    const auto scale = (std::int64_t) area.getWidth() * area.getHeight() <= glowHalfScalePixels ? 1.0f : 0.5f;
    const auto width = juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale));
    const auto height = juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale));

    if (keepSources)
    {
        reuseOrMake (layer.sourceImage, width, height);
        reuseOrMake (layer.wideBlurImage, width, height);
        reuseOrMake (layer.narrowBlurImage, width, height);
    }
    else
    {
        // Without kept sources the element is drawn straight into the narrow blur's image, which
        // saves a third buffer.
        layer.sourceImage = {};
        layer.narrowBlurImage = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    {
        juce::Graphics ig (keepSources ? layer.sourceImage : layer.narrowBlurImage);
        // Moves the area's top left to the image's origin first and scales afterwards. With the
        // area at (-2, -7) and half scale, the point (98, 43) goes to (100, 50) and then to (50,
        // 25).
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        draw (ig);
    }
    if (keepSources)
    {
        // The blurs work in place, so they get copies and sourceImage keeps the sharp drawing for
        // later partial updates.
        copyPixels (layer.sourceImage, layer.wideBlurImage);
        copyPixels (layer.sourceImage, layer.narrowBlurImage);
    }
    else
    {
        // A plain assignment would share the pixels, and both blurs would then run on the same
        // image.
        layer.wideBlurImage = layer.narrowBlurImage.createCopy();
    }

    // Sigmas are given in area pixels, so they shrink with the image: 8 becomes 4 at half scale.
    boxBlurGlow (layer.wideBlurImage, wideRadius * scale);
    boxBlurGlow (layer.narrowBlurImage, narrowRadius * scale);

    if (keepSources)
        reuseOrMake (layer.glowImage, width, height);
    else
        layer.glowImage = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // The blurs are blended over what is there, so glowImage has to be transparent at this point.
    compositeGlow (layer, layer.glowImage, {});

    if (! keepSources)
    {
        layer.wideBlurImage = {};
        layer.narrowBlurImage = {};
    }
    layer.renderScale = scale;
    // Size and placement may be unchanged after a new render, so without this deviceImageFor would
    // go on returning the old glow's pixels.
    layer.displayValid = false;
    layer.displayDirty = {};
}

void compositeGlow (const GlowLayer& layer, juce::Image& into, juce::Point<int> origin)
{
    juce::Graphics gg (into);
    if (gg.isClipEmpty())
        return;
    // The narrow blur goes over the wide one, so the core is brighter than the halo. Where both
    // are opaque, the alpha comes to 0.8 + 0.2 x 0.65 = 0.93.
    gg.setOpacity (0.65f);
    gg.drawImageAt (layer.wideBlurImage, -origin.x, -origin.y);
    gg.setOpacity (0.8f);
    gg.drawImageAt (layer.narrowBlurImage, -origin.x, -origin.y);
}

namespace
{
// JUCE's software renderer keeps the transform from user to device pixels in its state stack and
// does not hand it out; a pointer to that protected member, named through a derived class, reads it.
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static const juce::RenderingHelpers::SoftwareRendererSavedState* of (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return nullptr;
        constexpr auto member = &SoftwareRendererState::stack;
        // The state still belongs to the renderer, so the pointer must be used before the renderer
        // restores an earlier state.
        return (renderer->*member).operator->();
    }
};

// The device copy of the layer's glow for the glow image's device transform `device`, which maps
// it onto the area; the copy's own transform is `device` with its translation cut to the fraction
// of a pixel, so that it lands on whole pixels at the translation's integer part. Invalid when the
// copy would be too large.
const juce::Image& deviceImageFor (const GlowLayer& layer, const juce::AffineTransform& device, juce::Point<int> whole)
{
    // Static, so the reference returned on failure outlives the call.
    static const juce::Image none;
    // A translation of 12.25 with whole at 12 leaves 0.25. A glow 100 pixels wide at scale 2 then
    // needs ceil (200.25) = 201 columns.
    const auto placement = device.translated ((float) -whole.x, (float) -whole.y);
    const auto width = (int) std::ceil (placement.getTranslationX() + placement.mat00 * (float) layer.glowImage.getWidth());
    const auto height = (int) std::ceil (placement.getTranslationY() + placement.mat11 * (float) layer.glowImage.getHeight());
    if (width < 1 || height < 1 || width > glowMaxSide || height > glowMaxSide)
        return none;

    auto& image = layer.displayImage;
    const auto sameSize = image.isValid() && image.getWidth() == width && image.getHeight() == height;
    // Moving by whole pixels leaves the placement equal, as with 12.25 and 15.25, so scrolling an
    // element can reuse the copy.
    if (sameSize && layer.displayValid && layer.displayPlacement == placement)
    {
        if (! layer.displayDirty.isEmpty() && image.getReferenceCount() == 1)
        {
            // Every device pixel whose bilinear taps reach a re-rendered glow pixel.
            const auto dirty = layer.displayDirty.expanded (1).toFloat().transformedBy (placement);
            resampleGlowImage (layer.glowImage, image, placement, dirty.getSmallestIntegerContainer().expanded (1));
            layer.displayDirty = {};
            return image;
        }
        // A dirty copy that someone else also holds falls through here, and gets a new image and a
        // full resample.
        if (layer.displayDirty.isEmpty())
            return image;
    }

    // The new image is left uncleared because the full resample below writes all of it.
    if (! sameSize || image.getReferenceCount() > 1)
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    resampleGlowImage (layer.glowImage, image, placement);
    layer.displayPlacement = placement;
    layer.displayValid = true;
    layer.displayDirty = {};
    return image;
}

// Draws the layer's device copy when the renderer's transform is known and keeps the image upright;
// false when the glow image has to be drawn through the renderer instead.
bool drawDeviceCopy (juce::Graphics& g, const GlowLayer& layer, const juce::AffineTransform& toArea)
{
    const auto* state = SoftwareRendererState::of (g.getInternalContext());
    // Low quality asks for unfiltered scaling, which the bilinear copy would not match.
    if (state == nullptr || state->interpolationQuality == juce::Graphics::lowResamplingQuality)
        return false;

    const auto toDevice = state->transform.getTransform();
    const auto device = state->transform.getTransformWith (toArea);
    // Rotation, shear and mirroring are turned away, since the resampler handles only a scale and
    // a translation. Writing the test as a negated comparison also rejects NaN.
    if (device.mat01 != 0.0f || device.mat10 != 0.0f || ! (device.mat00 > 0.0f) || ! (device.mat11 > 0.0f))
        return false;

    // Rounding down keeps the remainder from 0 up to 1 for negative positions too: -3.25 gives -4
    // and 0.75. A plain cast would give -3 and -0.25, cutting off the copy's left edge.
    const juce::Point<int> whole ((int) std::floor (device.getTranslationX()), (int) std::floor (device.getTranslationY()));
    const auto& copy = deviceImageFor (layer, device, whole);
    if (! copy.isValid())
        return false;

    // Back through the device transform to the whole pixel, nudged by half a subpixel so that
    // float error cannot put it just below and send the renderer down its filtering path.
    const auto nudge = 1.0f / 512.0f;
    const auto atPixel = juce::AffineTransform::translation ((float) whole.x + nudge, (float) whole.y + nudge);
    // The renderer applies toDevice after the transform it is given, so the inverse cancels it and
    // leaves atPixel.
    g.drawImageTransformed (copy, atPixel.followedBy (toDevice.inverted()));
    return true;
}
} // namespace

void drawGlowImage (juce::Graphics& g, const GlowLayer& layer, juce::Rectangle<int> area)
{
    // Image drawing is multiplied by the context's current opacity, so a translucent colour set
    // earlier would dim the glow.
    g.setOpacity (1.0f);

    if (g.isClipEmpty() || ! layer.glowImage.isValid())
        return;

    const auto origin = juce::AffineTransform::translation ((float) area.getX(), (float) area.getY());
    // The image's size was rounded up, so the stretch is taken from the real sizes: 201 over 101
    // pixels, slightly less than 2.
    const auto sx = (float) area.getWidth() / (float) layer.glowImage.getWidth();
    const auto sy = (float) area.getHeight() / (float) layer.glowImage.getHeight();
    const auto toArea = layer.renderScale == 1.0f
                            ? origin
                            : juce::AffineTransform::scale (sx, sy).translated ((float) area.getX(), (float) area.getY());

    // At scale 1 on both sides the glow's pixels already match the device's, so no copy is made.
    // Otherwise the renderer's own filtering is the fallback when a device copy is refused.
    if (layer.renderScale == 1.0f && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
        g.drawImageTransformed (layer.glowImage, origin);
    else if (! drawDeviceCopy (g, layer, toArea))
        g.drawImageTransformed (layer.glowImage, toArea);

    g.setOpacity (1.0f);
}

void drawGlowOutline (juce::Graphics& g,
                      GlowLayer& layer,
                      std::int64_t key,
                      const juce::Path& path,
                      juce::Colour colour,
                      float thickness,
                      int strength)
{
    // A stroke reaches half its thickness beyond the path, so expanding by the full thickness
    // leaves room to spare.
    const auto bounds = path.getBounds().expanded (thickness);
    // The path's shape is not hashed, so the caller's key must change when the path does; a
    // changed outline with the same bounds would otherwise keep its old glow.
    const auto fullKey = GlowKeyMix()
                             .add (key)
                             .add (colour)
                             .add (thickness)
                             .add (strength)
                             .add (g.getInternalContext().getPhysicalPixelScaleFactor())
                             .value();

    // Holding references is enough because the drawing function runs only during the drawGlow call
    // below.
    struct Stroke
    {
        const juce::Path& path;
        juce::Colour colour;
        float thickness;
    } stroke{path, colour, thickness};

    // One reference captured, so the drawing function fits std::function's inline storage.
    drawGlow (g,
              layer,
              fullKey,
              bounds,
              strength,
              [&stroke] (juce::Graphics& dg)
              {
                  if (dg.isClipEmpty() || stroke.path.isEmpty())
                      return;

                  dg.setColour (stroke.colour);
                  dg.strokePath (
                      stroke.path,
                      juce::PathStrokeType (stroke.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
              });
}

void repaintOnThemeChange (PhosphorTheme::Listener& listener)
{
    // No cached glow is dropped here, so one follows the new theme only if its key takes in the
    // colours that changed.
    if (auto* component = dynamic_cast<juce::Component*> (&listener))
        component->repaint();
}
