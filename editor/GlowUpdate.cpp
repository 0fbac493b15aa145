#include "GlowLayer.h"

#include <cmath>
#include <cstring>

namespace
{
// How far one blur of sigma carries a pixel along each axis: the sum of its three box radii.
int blurReach (float sigma) noexcept
{
    if (! (sigma >= 0.5f))
        return 0;
    auto reach = 0;
    for (const auto width : glowBoxWidths (sigma))
        reach += juce::jmax (0, (width - 1) / 2);
    return reach;
}

void copyRect (const juce::Image& from, juce::Point<int> fromOrigin, juce::Image& to, juce::Rectangle<int> toRect)
{
    const juce::Image::BitmapData in (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (to, juce::Image::BitmapData::readWrite);
    const auto bytes = (size_t) toRect.getWidth() * 4;
    for (int y = 0; y < toRect.getHeight(); ++y)
        std::memcpy (
            out.getPixelPointer (toRect.getX(), toRect.getY() + y), in.getPixelPointer (fromOrigin.x, fromOrigin.y + y), bytes);
}

// Blurs the part of source around dirty again into blurred. A pixel within reach of dirty takes
// its inputs from within twice that reach, so a window of that size (cut to the image, whose
// edges are zero-padded in both) gives it exactly; pixels further out did not change.
void reblur (const juce::Image& source, juce::Image& blurred, juce::Rectangle<int> dirty, float sigma)
{
    const auto reach = blurReach (sigma);
    const auto bounds = source.getBounds();
    const auto window = dirty.expanded (2 * reach).getIntersection (bounds);
    const auto output = dirty.expanded (reach).getIntersection (bounds);
    if (output.isEmpty())
        return;

    juce::Image part (juce::Image::ARGB, window.getWidth(), window.getHeight(), false, juce::SoftwareImageType());
    copyRect (source, window.getPosition(), part, part.getBounds());
    boxBlurGlow (part, sigma);
    copyRect (part, output.getPosition() - window.getPosition(), blurred, output);
}
} // namespace

bool updateGlowLayer (GlowLayer& layer,
                      juce::Rectangle<float> changed,
                      float wideRadius,
                      float narrowRadius,
                      const std::function<void (juce::Graphics&)>& draw)
{
    const auto bounds = layer.glowImage.getBounds();
    const auto held = [&bounds] (const juce::Image& image)
    { return image.isValid() && image.getBounds() == bounds && image.getReferenceCount() == 1; };
    if (! held (layer.glowImage) || ! held (layer.sourceImage) || ! held (layer.wideBlurImage) || ! held (layer.narrowBlurImage))
        return false;

    const auto scale = layer.renderScale;
    const auto toImage =
        juce::AffineTransform::translation ((float) -layer.area.getX(), (float) -layer.area.getY()).scaled (scale);
    // A pixel more on each side for the antialiased edges.
    const auto dirty = changed.transformedBy (toImage).getSmallestIntegerContainer().expanded (1).getIntersection (bounds);
    if (dirty.isEmpty())
        return true;

    const auto wideSigma = wideRadius * scale, narrowSigma = narrowRadius * scale;
    const auto reach = juce::jmax (blurReach (wideSigma), blurReach (narrowSigma));
    const auto window = dirty.expanded (2 * reach).getIntersection (bounds);
    // Past about half the image a whole render costs no more.
    if ((std::int64_t) window.getWidth() * window.getHeight() * 2 > (std::int64_t) bounds.getWidth() * bounds.getHeight())
        return false;

    layer.sourceImage.clear (dirty);
    {
        juce::Graphics ig (layer.sourceImage);
        ig.reduceClipRegion (dirty);
        ig.addTransform (toImage);
        draw (ig);
    }

    reblur (layer.sourceImage, layer.wideBlurImage, dirty, wideSigma);
    reblur (layer.sourceImage, layer.narrowBlurImage, dirty, narrowSigma);

    const auto output = dirty.expanded (reach).getIntersection (bounds);
    // The renderer blends the first column of a target a level differently from the rest, so
    // the part is drawn one column wider on the left (the whole image's own first column stays
    // first) and that column is dropped.
    const auto drawn = output.withLeft (juce::jmax (0, output.getX() - 1));
    juce::Image part (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
    compositeGlow (layer, part, drawn.getPosition());
    copyRect (part, {output.getX() - drawn.getX(), 0}, layer.glowImage, output);
    layer.displayDirty = layer.displayDirty.getUnion (output);
    return true;
}
