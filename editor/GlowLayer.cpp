#include "GlowLayer.h"

#include <cmath>
#include <cstring>

GlowStrength GlowStrength::forStrength (int strength) noexcept
{
    const auto make = [] (float wide, float narrow) { return GlowStrength{wide, narrow, (int)std::ceil (wide * 2.5f)}; };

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
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return add ((std::uint64_t)bits);
}

void drawGlow (juce::Graphics& g,
               GlowLayer& layer,
               std::int64_t key,
               juce::Rectangle<float> bounds,
               int strength,
               const std::function<void (juce::Graphics&)>& draw)
{
    const auto radii = GlowStrength::forStrength (strength);
    const auto area = bounds.getSmallestIntegerContainer().expanded (radii.margin);

    if (area.getWidth() > 0 && area.getHeight() > 0 && area.getWidth() <= glowMaxSide && area.getHeight() <= glowMaxSide)
    {
        if (key != layer.key || area != layer.area || ! layer.glowImage.isValid())
        {
            renderGlowLayer (layer, area, radii.wideRadius, radii.narrowRadius, draw);
            layer.key = key;
            layer.area = area;
        }

        drawGlowImage (g, layer, area);
    }

    draw (g);
}

void renderGlowLayer (GlowLayer& layer,
                      juce::Rectangle<int> area,
                      float wideRadius,
                      float narrowRadius,
                      const std::function<void (juce::Graphics&)>& draw)
{
    const auto scale = (std::int64_t)area.getWidth() * area.getHeight() <= glowHalfScalePixels ? 1.0f : 0.5f;
    const auto width = juce::jmax (1, (int)std::ceil ((float)area.getWidth() * scale));
    const auto height = juce::jmax (1, (int)std::ceil ((float)area.getHeight() * scale));

    layer.narrowBlurImage = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics ig (layer.narrowBlurImage);
        ig.addTransform (juce::AffineTransform::translation ((float)-area.getX(), (float)-area.getY()).scaled (scale));
        draw (ig);
    }
    layer.wideBlurImage = layer.narrowBlurImage.createCopy();

    boxBlurGlow (layer.wideBlurImage, wideRadius * scale);
    boxBlurGlow (layer.narrowBlurImage, narrowRadius * scale);

    juce::Image glow (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics gg (glow);
        if (! gg.isClipEmpty())
        {
            gg.setOpacity (0.65f);
            gg.drawImageAt (layer.wideBlurImage, 0, 0);
            gg.setOpacity (0.8f);
            gg.drawImageAt (layer.narrowBlurImage, 0, 0);
        }
    }

    layer.wideBlurImage = {};
    layer.narrowBlurImage = {};
    layer.glowImage = glow;
    layer.renderScale = scale;
    layer.displayScale = 0.0f;
}

namespace
{
// Only a whole-number display scale puts the area's integer corners on device pixels; at any
// other the copy would land between pixels, so the glow image is stretched as it is drawn.
bool wholePixelScale (float pixelScale) noexcept
{
    return pixelScale >= 1.0f && pixelScale <= 8.0f && pixelScale == std::floor (pixelScale);
}

// The display copy of the layer's glow for a display of that pixel scale; invalid when the copy
// would be too large, and then the glow image is stretched as it is drawn.
const juce::Image& displayImageFor (const GlowLayer& layer, juce::Rectangle<int> area, float pixelScale)
{
    static const juce::Image none;
    const auto width = juce::roundToInt ((float)area.getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float)area.getHeight() * pixelScale);
    if (width < 1 || height < 1 || width > glowMaxSide || height > glowMaxSide)
        return none;

    auto& image = layer.displayImage;
    const auto sameSize = image.isValid() && image.getWidth() == width && image.getHeight() == height;
    if (sameSize && layer.displayScale == pixelScale)
        return image;

    if (! sameSize || image.getReferenceCount() > 1)
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    // The scale the renderer would combine: the stretch onto the area, then the display's.
    const auto stretch = juce::AffineTransform::scale ((float)area.getWidth() / (float)layer.glowImage.getWidth(),
                                                       (float)area.getHeight() / (float)layer.glowImage.getHeight());
    resampleGlowImage (layer.glowImage, image, stretch.scaled (pixelScale));
    layer.displayScale = pixelScale;
    return image;
}
} // namespace

void drawGlowImage (juce::Graphics& g, const GlowLayer& layer, juce::Rectangle<int> area)
{
    g.setOpacity (1.0f);

    if (g.isClipEmpty() || ! layer.glowImage.isValid())
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto direct = layer.renderScale == 1.0f && pixelScale == 1.0f;
    const auto* display = ! direct && wholePixelScale (pixelScale) ? &displayImageFor (layer, area, pixelScale) : nullptr;

    if (direct)
    {
        g.drawImageTransformed (layer.glowImage, juce::AffineTransform::translation ((float)area.getX(), (float)area.getY()));
    }
    else if (display != nullptr && display->isValid())
    {
        // Maps one display pixel onto one device pixel, which the renderer copies without filtering.
        const auto toArea = juce::AffineTransform::scale ((float)area.getWidth() / (float)display->getWidth(),
                                                          (float)area.getHeight() / (float)display->getHeight());
        g.drawImageTransformed (*display, toArea.translated ((float)area.getX(), (float)area.getY()));
    }
    else
    {
        const auto sx = (float)area.getWidth() / (float)layer.glowImage.getWidth();
        const auto sy = (float)area.getHeight() / (float)layer.glowImage.getHeight();
        g.drawImageTransformed (layer.glowImage,
                                juce::AffineTransform::scale (sx, sy).translated ((float)area.getX(), (float)area.getY()));
    }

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
    const auto bounds = path.getBounds().expanded (thickness);
    const auto fullKey = GlowKeyMix()
                             .add (key)
                             .add (colour)
                             .add (thickness)
                             .add (strength)
                             .add (g.getInternalContext().getPhysicalPixelScaleFactor())
                             .value();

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
    if (auto* component = dynamic_cast<juce::Component*> (&listener))
        component->repaint();
}
