/*
 * Gives a paint routine the answers it needs to run: a clip that can only shrink, a fixed scale
 * and the font set last. Image and glyph calls go into two public lists in call order, to be read
 * after painting, while fills, paths, lines, origins and transforms are dropped. Saving and
 * restoring do nothing, so a clip, opacity or font set inside a saved section stays in force after
 * it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A graphics context that draws nothing and keeps what it was asked to draw, so a test can see
// the calls a paint routine makes without any renderer work (or allocation) of its own.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct ImageCall
    {
        // Serves to identify the image. It does not keep the pixel data alive, so it is meaningful
        // only while the image exists.
        const juce::ImagePixelData* pixels;
        juce::AffineTransform transform;
        float opacity;
    };

    explicit RecordingContext (juce::Rectangle<int> clipArea, float physicalScale = 1.0f) : clip (clipArea), scale (physicalScale)
    {
        // Reserved up front so that recording does not allocate during a paint; past 64 images or
        // 256 glyphs the lists would grow.
        images.reserve (64);
        glyphs.reserve (256);
    }

    std::vector<ImageCall> images;
    std::vector<int> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override {}
    void addTransform (const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle (const juce::Rectangle<int>& r) override
    {
        clip = clip.getIntersection (r);
        return ! clip.isEmpty();
    }
    // The list itself is not applied; the answer only tells whether the present clip has any area.
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return ! clip.isEmpty(); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return clip.intersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return clip; }
    bool isClipEmpty() const override { return clip.isEmpty(); }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType&) override {}
    void setOpacity (float newOpacity) override { opacity = newOpacity; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override {}
    void fillRect (const juce::Rectangle<float>&) override {}
    void fillRectList (const juce::RectangleList<float>&) override {}
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        // Stores the transform as passed in, without any origin or transform set earlier, and the
        // opacity in force at this moment.
        images.push_back ({image.getPixelData(), t, opacity});
    }
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override { glyphs.push_back (glyphNumber); }

private:
    juce::Rectangle<int> clip;
    float scale;
    float opacity = 1.0f;
    juce::Font font;
};
