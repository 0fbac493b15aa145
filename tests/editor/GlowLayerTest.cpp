/*
 * Checks the cached glow behind drawn elements at each level, from the box blur and the resampling
 * up to the calls that paint boxes, text and outlines. Most tests hand a GlowLayer to a draw
 * function and read what it left there: the key and area that decide whether the glow is rendered
 * again, the render scale, and the copy resampled for the display. Expected pixels come from plain
 * reference code here or from JUCE's own drawing, often compared byte for byte. RecordingContext
 * serves where the draw calls themselves matter, and allocation counters limit what a repeated
 * paint may cost.
 */
#include "editor/GlowLayer.h"
#include "RecordingContext.h"
#include "editor/PhosphorTheme.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
// Counts how often a glow call runs the element's drawing, which tells a fresh render (two runs)
// from a reused glow (one run).
struct CountingDraw
{
    int calls = 0;
    juce::Rectangle<float> box{40.0f, 30.0f, 20.0f, 10.0f};

    std::function<void (juce::Graphics&)> function()
    {
        // Captures this, so the object must outlive the function, and box is read when the drawing
        // runs, not when the function is made.
        return [this] (juce::Graphics& g)
        {
            ++calls;
            g.setColour (juce::Colours::white);
            g.fillRect (box);
        };
    }
};

// Transparent and held in ordinary memory whatever the platform's native image type is, so pixel
// bytes can be read directly and compared.
juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Horizontal ink extent of the pixels whose alpha reaches the threshold.
juce::Range<int> inkColumns (const juce::Image& image, int threshold)
{
    // These starting values make an image without ink return an empty range, because juce::Range
    // raises an end that lies before its start.
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= threshold)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    return {left, right + 1};
}

// Weights pixel centres, so a single inked pixel in column 7 gives 7.5. The image needs some ink,
// since the sum of alpha is the divisor.
double alphaCentroidX (const juce::Image& image)
{
    double sum = 0.0, weighted = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto a = (double) image.getPixelAt (x, y).getAlpha();
            sum += a;
            weighted += a * ((double) x + 0.5);
        }
    return weighted / sum;
}

// The plain form of one pass: each output is the zero-padded window sum over 2r + 1 inputs.
void referenceBoxPass (std::vector<int>& v, int count, int stride, int offset, int radius)
{
    std::vector<int> in ((size_t) count);
    for (int i = 0; i < count; ++i)
        in[(size_t) i] = v[(size_t) (offset + i * stride)];
    for (int i = 0; i < count; ++i)
    {
        int sum = 0;
        for (int k = i - radius; k <= i + radius; ++k)
            if (k >= 0 && k < count)
                sum += in[(size_t) k];
        v[(size_t) (offset + i * stride)] = sum / (2 * radius + 1);
    }
}

std::vector<int> referenceBlur (const juce::Image& image, std::array<int, 3> widths)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<int> v ((size_t) (w * h * 4));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                v[(size_t) ((y * w + x) * 4 + c)] = data.getPixelPointer (x, y)[c];

    for (const auto width : widths)
    {
        // Width 1 means radius 0, a pass without effect. An axis one pixel long is skipped too;
        // dividing its lone value by the window width would fade the image instead of spreading
        // it. Each pass cuts its quotients to whole numbers, so the order of rows, columns and
        // widths affects the bytes and has to match the blur under test.
        const auto r = (width - 1) / 2;
        if (r < 1)
            continue;
        for (int c = 0; c < 4; ++c)
        {
            if (w > 1)
                for (int y = 0; y < h; ++y)
                    referenceBoxPass (v, w, 4, y * w * 4 + c, r);
            if (h > 1)
                for (int x = 0; x < w; ++x)
                    referenceBoxPass (v, h, w * 4, x * 4 + c, r);
        }
    }
    return v;
}

// Packs the rows without the padding an image line may have, in the same order as referenceBlur,
// so the two vectors compare directly.
std::vector<int> bytesOf (const juce::Image& image)
{
    std::vector<int> v;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                v.push_back (data.getPixelPointer (x, y)[c]);
    return v;
}
} // namespace

TEST (GlowLayer, SameKeyAndAreaKeepTheImageAndAOnePixelMoveRendersAnew)
{
    auto target = blankImage (200, 120);
    juce::Graphics g (target);
    GlowLayer layer;
    CountingDraw element;

    drawGlow (g, layer, 77, element.box, 1, element.function());
    ASSERT_TRUE (layer.glowImage.isValid());
    EXPECT_EQ (element.calls, 2); // once into the glow, once on top
    EXPECT_EQ (layer.key, 77);
    // Bounds 40..60 x 30..40 grown by the normal glow's margin of 12.
    EXPECT_EQ (layer.area, juce::Rectangle<int> (28, 18, 44, 34));
    const auto* first = layer.glowImage.getPixelData();

    // Same key and same area: the glow is kept and the element is drawn just once, on top, which
    // takes the count from 2 to 3.
    drawGlow (g, layer, 77, element.box, 1, element.function());
    EXPECT_EQ (element.calls, 3);
    EXPECT_EQ (layer.glowImage.getPixelData(), first);

    // The key stays 77, so the move alone has to cause the new render. The count rises by two, to
    // 5, and the area's left edge goes from 28 to 29.
    element.box.translate (1.0f, 0.0f);
    drawGlow (g, layer, 77, element.box, 1, element.function());
    EXPECT_EQ (element.calls, 5);
    EXPECT_NE (layer.glowImage.getPixelData(), first);
    EXPECT_EQ (layer.area, juce::Rectangle<int> (29, 18, 44, 34));

    const auto* moved = layer.glowImage.getPixelData();
    // Now the area stays and the key changes, which must also render anew.
    drawGlow (g, layer, 78, element.box, 1, element.function());
    EXPECT_NE (layer.glowImage.getPixelData(), moved);
    EXPECT_EQ (layer.key, 78);
}

TEST (GlowLayer, AreaIsTheIntegerContainerGrownByTheStrengthsMargin)
{
    struct Case
    {
        int strength, margin;
    };
    // Strengths 0 and 7, outside the three defined ones, get the margin of strength 1.
    for (const auto c : {Case{1, 12}, Case{2, 20}, Case{3, 30}, Case{0, 12}, Case{7, 12}})
    {
        SCOPED_TRACE (c.strength);
        auto target = blankImage (10, 10);
        juce::Graphics g (target);
        GlowLayer layer;
        drawGlow (g, layer, 1, {10.5f, 20.2f, 30.0f, 10.0f}, c.strength, [] (juce::Graphics&) {});
        // 10.5..40.5 and 20.2..30.2 lie inside 10..41 and 20..31.
        EXPECT_EQ (layer.area, juce::Rectangle<int> (10, 20, 31, 11).expanded (c.margin));
    }
}

TEST (GlowLayer, AreasOverTheSideLimitDrawTheElementWithoutGlow)
{
    struct Case
    {
        float width, height;
        bool cached;
    };
    // The grown area is the width plus twice the margin of 12.
    for (const auto c : {Case{4072.0f, 10.0f, true}, Case{4073.0f, 10.0f, false}, Case{10.0f, 4073.0f, false}})
    {
        SCOPED_TRACE (c.width);
        RecordingContext context ({0, 0, 5000, 5000});
        juce::Graphics g (context);
        GlowLayer layer;
        int calls = 0;
        drawGlow (g, layer, 5, {0.0f, 0.0f, c.width, c.height}, 1, [&calls] (juce::Graphics&) { ++calls; });

        EXPECT_EQ (layer.glowImage.isValid(), c.cached);
        // The limit is 4096 on either side: 4072 + 24 just fits and 4073 + 24 does not. Over the
        // limit the layer keeps its initial key of -1 and the element is still drawn once.
        EXPECT_EQ (layer.key, c.cached ? 5 : -1);
        EXPECT_EQ (context.images.size(), c.cached ? 1u : 0u);
        EXPECT_EQ (calls, c.cached ? 2 : 1);
    }
}

TEST (GlowLayer, LargeAreasRenderAtHalfScaleAndAreStretchedBack)
{
    struct Case
    {
        int width, height;
        float scale;
        int imageWidth, imageHeight;
    };
    // The switch to half scale lies between 20,000 pixels (200 x 100) and 20,100 (201 x 100). A
    // 200 x 200 area is halved although neither side exceeds 200. Odd sides round up, so 201
    // becomes 101.
    for (const auto c : {Case{100, 100, 1.0f, 100, 100},
                         Case{200, 100, 1.0f, 200, 100},
                         Case{201, 100, 0.5f, 101, 50},
                         Case{200, 200, 0.5f, 100, 100}})
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        RecordingContext context ({0, 0, 1000, 1000});
        juce::Graphics g (context);
        GlowLayer layer;
        // Bounds 24 smaller on each axis, so the area is exactly width x height.
        drawGlow (g, layer, 1, {50.0f, 60.0f, (float) c.width - 24.0f, (float) c.height - 24.0f}, 1, [] (juce::Graphics&) {});

        ASSERT_EQ (layer.area.getWidth(), c.width);
        EXPECT_EQ (layer.renderScale, c.scale);
        EXPECT_EQ (layer.glowImage.getWidth(), c.imageWidth);
        EXPECT_EQ (layer.glowImage.getHeight(), c.imageHeight);

        // The whole image is mapped onto the area.
        ASSERT_EQ (context.images.size(), 1u);
        // The image's far corner must land on the area's far corner. For the 201-wide area that
        // needs a stretch of 201/101; a plain factor of 2 would reach one pixel too far.
        auto corner = juce::Point<float> ((float) c.imageWidth, (float) c.imageHeight);
        context.images[0].transform.transformPoint (corner.x, corner.y);
        EXPECT_FLOAT_EQ (corner.x, (float) layer.area.getRight());
        EXPECT_FLOAT_EQ (corner.y, (float) layer.area.getBottom());
        EXPECT_EQ (context.images[0].opacity, 1.0f);
    }
}

TEST (GlowLayer, HalfScaleGlowLandsAroundTheElement)
{
    // A 160 x 160 element: its area (184 x 184) is rendered at half size.
    auto target = blankImage (300, 300);
    juce::Graphics g (target);
    GlowLayer layer;
    // The element spans 70 to 230 and its area 58 to 242 on both axes. The pixels at 66 and 233
    // have their centres 3.5 px outside the element, while 50 and 250 lie beyond the area.
    const juce::Rectangle<float> box (70.0f, 70.0f, 160.0f, 160.0f);
    drawGlow (g,
              layer,
              1,
              box,
              1,
              [box] (juce::Graphics& dg)
              {
                  dg.setColour (juce::Colours::white);
                  dg.fillRect (box);
              });
    ASSERT_EQ (layer.renderScale, 0.5f);

    // Glow just outside every side of the element, nothing beyond the area.
    for (const auto p :
         {juce::Point<int> (66, 150), juce::Point<int> (233, 150), juce::Point<int> (150, 66), juce::Point<int> (150, 233)})
        EXPECT_GT (target.getPixelAt (p.x, p.y).getAlpha(), 10) << p.toString();
    for (const auto p :
         {juce::Point<int> (50, 150), juce::Point<int> (250, 150), juce::Point<int> (150, 50), juce::Point<int> (150, 250)})
        EXPECT_EQ (target.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    // Symmetric within a pixel's worth of the half-size grid.
    EXPECT_NEAR (target.getPixelAt (64, 150).getAlpha(), target.getPixelAt (235, 150).getAlpha(), 12);
}

namespace
{
// How two images of one size differ: the largest channel difference, how many channel values
// differ and where the first of them is.
struct Difference
{
    int largest = 0, count = 0;
    juce::Point<int> first{-1, -1};

    std::string describe() const
    {
        return "largest " + std::to_string (largest) + " over " + std::to_string (count) + " values, first at " +
               first.toString().toStdString();
    }
};

// Compares stored bytes, so a difference in premultiplied colour counts even where it would be
// hard to see. Both images must contain the whole rectangle. The scan runs row by row, which makes
// first the topmost difference.
Difference differenceOf (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within)
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            for (int c = 0; c < 4; ++c)
                if (const auto delta = std::abs ((int) da.getPixelPointer (x, y)[c] - (int) db.getPixelPointer (x, y)[c]);
                    delta > 0)
                {
                    if (d.count++ == 0)
                        d.first = {x, y};
                    d.largest = std::max (d.largest, delta);
                }
    return d;
}

juce::Image randomPremultiplied (int w, int h, std::mt19937& random)
{
    auto image = blankImage (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // A premultiplied channel can't exceed its alpha, so each is drawn from 0 to alpha;
            // with alpha 0 the channels are 0 and take nothing from the generator.
            const auto alpha = (juce::uint8) (random() & 0xFF);
            const auto part = [&random, alpha] { return (juce::uint8) (alpha == 0 ? 0 : random() % (alpha + 1u)); };
            image.setPixelAt (x, y, juce::Colour (juce::PixelARGB (alpha, part(), part(), part())));
        }
    return image;
}

// A glow rendered into layer: a filled box of that colour, at the layer's own render scale.
void renderBox (GlowLayer& layer, juce::Rectangle<float> box, juce::Colour colour, std::int64_t key)
{
    // The painted picture is thrown away; what counts is the glow image left in the layer. It is
    // rendered through an unscaled context, whatever device transform a test uses afterwards.
    auto scratch = blankImage (400, 400);
    juce::Graphics g (scratch);
    drawGlow (g,
              layer,
              key,
              box,
              1,
              [box, colour] (juce::Graphics& dg)
              {
                  dg.setColour (colour);
                  dg.fillRect (box);
              });
}

// The glow as drawn before display copies existed: the glow image stretched onto its area.
juce::Image stretchedReference (const GlowLayer& layer, juce::AffineTransform device, int w, int h)
{
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    g.addTransform (device);
    // Taken from the real sizes instead of 1 / renderScale, since an odd area is not exactly twice
    // its rounded-up half image.
    const auto sx = (float) layer.area.getWidth() / (float) layer.glowImage.getWidth();
    const auto sy = (float) layer.area.getHeight() / (float) layer.glowImage.getHeight();
    g.drawImageTransformed (
        layer.glowImage, juce::AffineTransform::scale (sx, sy).translated ((float) layer.area.getX(), (float) layer.area.getY()));
    return image;
}

juce::Image throughDrawGlowImage (const GlowLayer& layer, juce::AffineTransform device, int w, int h)
{
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    g.addTransform (device);
    drawGlowImage (g, layer, layer.area);
    return image;
}
} // namespace

TEST (GlowLayer, ResamplingMatchesTheRenderersBilinearDraw)
{
    // A fixed seed gives the same pixels on every run, as the standard defines this generator's
    // output, so a failure can be repeated.
    std::mt19937 random (1770);
    struct Case
    {
        int w, h;
        float sx, sy;
    };
    // Half-scale glows stretched back (even and odd areas), scale-1 glows on a scale-2 display,
    // both at once, a fractional display scale and one-pixel edges.
    for (const auto c : {Case{167, 167, 2.0f, 2.0f},
                         Case{101, 50, 201.0f / 101.0f, 2.0f},
                         Case{40, 30, 2.0f, 2.0f},
                         Case{101, 50, 201.0f / 101.0f * 2.0f, 4.0f},
                         Case{20, 12, 1.25f, 1.25f},
                         Case{1, 9, 3.0f, 2.0f},
                         Case{9, 1, 2.0f, 3.0f}})
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " by " + juce::String (c.sx) + ", " + juce::String (c.sy));
        const auto source = randomPremultiplied (c.w, c.h, random);
        const auto transform = juce::AffineTransform::scale (c.sx, c.sy);
        const auto tw = juce::roundToInt ((float) c.w * c.sx), th = juce::roundToInt ((float) c.h * c.sy);

        auto expected = blankImage (tw, th);
        {
            juce::Graphics g (expected);
            g.drawImageTransformed (source, transform);
        }
        // Left uncleared on purpose: resampleGlowImage has to write each pixel, transparent ones
        // included, or leftover memory would show up in the comparison.
        juce::Image resampled (juce::Image::ARGB, tw, th, false, juce::SoftwareImageType());
        resampleGlowImage (source, resampled, transform);
        // The renderer covers its top row and right column a little less than fully, so there the
        // image is fainter by a level or two.
        const auto inside = resampled.getBounds().withTrimmedTop (1).withTrimmedRight (1);
        // Inside the trimmed edges the match must be exact; the full image, checked next, may be
        // off by up to 2 levels.
        const auto d = differenceOf (resampled, expected, inside);
        EXPECT_EQ (d.count, 0) << d.describe();
        EXPECT_LE (differenceOf (resampled, expected, resampled.getBounds()).largest, 2);
    }
}

TEST (GlowLayer, DisplayCopyDrawsWhatTheStretchedGlowDrawsAndFollowsEachRender)
{
    struct Case
    {
        juce::Rectangle<float> box; // 160 x 160 renders at half scale, 40 x 30 at scale 1
        juce::AffineTransform device;
        int tolerance;
    };
    const auto scaled = [] (float k) { return juce::AffineTransform::scale (k); };
    // The second engine's page is drawn at 643 / 518 of the window's scale.
    const auto page = 1.2413127f;
    for (const auto c : {Case{{70.0f, 70.0f, 160.0f, 160.0f}, scaled (1.0f), 0},
                         // An odd area stretches by a little less than 2, where the renderer's
                         // rounding in place differs from the copy's by a level here and there.
                         Case{{71.0f, 70.0f, 161.0f, 160.0f}, scaled (1.0f), 1},
                         Case{{70.0f, 70.0f, 160.0f, 160.0f}, scaled (2.0f), 0},
                         Case{{50.0f, 60.0f, 40.0f, 30.0f}, scaled (2.0f), 0},
                         // Fractional scales and offsets put the area between device pixels: the
                         // copy is made for that fraction, and its outline is faded by coverage
                         // where the renderer's own rounding differs by a level or two.
                         Case{{70.0f, 70.0f, 160.0f, 160.0f}, scaled (page), 2},
                         Case{{70.0f, 70.0f, 160.0f, 160.0f}, scaled (page).translated (0.37f, 0.81f), 2},
                         Case{{50.0f, 60.0f, 40.0f, 30.0f}, scaled (2.0f * page), 2},
                         Case{{70.0f, 70.0f, 160.0f, 160.0f}, scaled (0.5f), 2}})
    {
        SCOPED_TRACE (c.box.toString() + " through " + juce::String (c.device.mat00) + ", " + juce::String (c.device.mat02));
        const auto size = juce::roundToInt (300.0f * c.device.mat00) + 2;
        GlowLayer layer;
        // Half the check is this first colour. The same layer later gets another colour in the
        // same place, where a copy tied to the area alone would be out of date.
        renderBox (layer, c.box, juce::Colours::orange, 1);
        const auto drawn = differenceOf (
            throughDrawGlowImage (layer, c.device, size, size), stretchedReference (layer, c.device, size, size), {size, size});
        EXPECT_LE (drawn.largest, c.tolerance) << drawn.describe();
        // Kept to prove later that repeated paints leave the display copy in the same memory.
        const auto* copy = layer.displayImage.getPixelData();
        ASSERT_NE (copy, nullptr);
        EXPECT_TRUE (layer.displayValid);

        // A cached paint reuses the copy and costs what a plain blit of an image that size costs.
        const juce::Image same (juce::Image::ARGB, layer.displayImage.getWidth(), layer.displayImage.getHeight(), true);
        auto target = blankImage (size, size);
        juce::Graphics g (target);
        g.addTransform (c.device);
        // An uncounted paint first, so the measurement covers a repeated paint in a context that
        // has already drawn this glow.
        drawGlowImage (g, layer, layer.area);
        std::size_t cached = 0, blit = 0;
        {
            testsupport::ScopedAllocationCounter counter;
            drawGlowImage (g, layer, layer.area);
            cached = counter.count();
        }
        {
            const auto atPixel = juce::AffineTransform::translation (10.0f + 1.0f / 512.0f, 10.0f + 1.0f / 512.0f);
            testsupport::ScopedAllocationCounter counter;
            // Following the translation with the inverse of the device transform cancels the
            // context's own scale. The image therefore lands unscaled in device pixels, which is
            // the plain blit the cached paint is measured against.
            g.drawImageTransformed (same, atPixel.followedBy (c.device.inverted()));
            blit = counter.count();
        }
        EXPECT_EQ (cached, blit);
        EXPECT_EQ (layer.displayImage.getPixelData(), copy);

        // A new render in the same place refills the copy: the new colour, not the old one.
        renderBox (layer, c.box, juce::Colours::cyan, 2);
        const auto redrawn = differenceOf (
            throughDrawGlowImage (layer, c.device, size, size), stretchedReference (layer, c.device, size, size), {size, size});
        EXPECT_LE (redrawn.largest, c.tolerance) << redrawn.describe();
    }

    // Another display scale or offset resamples again from the same glow image.
    GlowLayer layer;
    renderBox (layer, {70.0f, 70.0f, 160.0f, 160.0f}, juce::Colours::white, 1);
    throughDrawGlowImage (layer, scaled (1.0f), 300, 300);
    // The glow image is half of the 184-pixel area, 92 wide, but its copy for an unscaled display
    // is the full 184.
    EXPECT_EQ (layer.displayImage.getWidth(), layer.area.getWidth());
    for (const auto device : {scaled (2.0f), scaled (2.0f).translated (0.5f, 0.0f)})
    {
        const auto d = differenceOf (
            throughDrawGlowImage (layer, device, 602, 602), stretchedReference (layer, device, 602, 602), {602, 602});
        // At exactly twice the size the copy must match the stretched glow bit for bit; with a
        // half-pixel offset up to 2 levels are allowed.
        EXPECT_LE (d.largest, device.getTranslationX() == 0.0f ? 0 : 2) << d.describe();
        // Whole pixels of the area's corner are cut off; the offset's fraction stays.
        EXPECT_FLOAT_EQ (layer.displayPlacement.getTranslationX(), device.getTranslationX());
        // The copy's scale joins both stretches: 184/92 from the half-size glow and 2 from the
        // display make 4. The area's corner at 58 lands on device x 116.5 for the second
        // transform, of which 0.5 is kept.
        EXPECT_FLOAT_EQ (layer.displayPlacement.mat00, 2.0f * (float) layer.area.getWidth() / (float) layer.glowImage.getWidth());
    }
}

TEST (GlowLayer, ARenderAndItsPaintAllocateNoMoreThanRenderingAndStretchingDid)
{
    struct Case
    {
        juce::Rectangle<float> box;
        float pixelScale;
    };
    for (const auto c : {Case{{70.0f, 70.0f, 160.0f, 160.0f}, 1.0f},
                         Case{{70.0f, 70.0f, 160.0f, 160.0f}, 2.0f},
                         Case{{50.0f, 60.0f, 40.0f, 30.0f}, 2.0f}})
    {
        SCOPED_TRACE (c.box.toString() + " at " + juce::String (c.pixelScale));
        const auto radii = GlowStrength::forStrength (1);
        // Repeats how drawGlow derives its area, because renderGlowLayer is called directly here
        // and takes area and radii from the caller.
        const auto area = c.box.getSmallestIntegerContainer().expanded (radii.margin);
        const auto fill = [c] (juce::Graphics& dg)
        {
            dg.setColour (juce::Colours::orange);
            dg.fillRect (c.box);
        };
        auto target = blankImage (juce::roundToInt (300.0f * c.pixelScale), juce::roundToInt (300.0f * c.pixelScale));
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (c.pixelScale));

        // Both layers have rendered and painted once, as a dial has before its peak moves.
        GlowLayer layer, stretched;
        // The warm-up fills both layers' buffers, so the counts below show what a render costs
        // when an image of the right size is already held.
        for (auto* each : {&layer, &stretched})
        {
            renderGlowLayer (*each, area, radii.wideRadius, radii.narrowRadius, fill);
            drawGlowImage (g, *each, area);
        }

        std::size_t now = 0, before = 0;
        {
            testsupport::ScopedAllocationCounter counter;
            renderGlowLayer (layer, area, radii.wideRadius, radii.narrowRadius, fill);
            drawGlowImage (g, layer, area);
            now = counter.count();
        }
        {
            testsupport::ScopedAllocationCounter counter;
            // The baseline: the same render, followed by JUCE stretching the glow image in one
            // draw, without a display copy.
            renderGlowLayer (stretched, area, radii.wideRadius, radii.narrowRadius, fill);
            const auto sx = (float) area.getWidth() / (float) stretched.glowImage.getWidth();
            const auto sy = (float) area.getHeight() / (float) stretched.glowImage.getHeight();
            g.drawImageTransformed (stretched.glowImage,
                                    juce::AffineTransform::scale (sx, sy).translated ((float) area.getX(), (float) area.getY()));
            before = counter.count();
        }
        // An upper bound, not an equality, so painting through the display copy may also turn out
        // cheaper.
        EXPECT_LE (now, before);
    }
}

TEST (GlowLayer, BoxWidthTable)
{
    struct Case
    {
        float sigma;
        std::array<int, 3> widths;
    };
    // wl = floor of the ideal width made odd; m passes use wl, the others wl + 2.
    for (const auto c : {Case{3.0f, {5, 5, 7}},
                         Case{1.5f, {3, 3, 3}},
                         Case{4.5f, {9, 9, 9}},
                         Case{8.0f, {15, 15, 17}},
                         Case{12.0f, {23, 23, 25}},
                         Case{0.75f, {1, 1, 3}},
                         Case{2.25f, {3, 5, 5}}})
    {
        SCOPED_TRACE (c.sigma);
        // A box of width w has a variance of (w^2 - 1) / 12, and the variances of successive
        // passes add up. Widths 9, 9, 9 give 20 against 4.5^2 = 20.25, and 5, 5, 7 give 2 + 2 + 4
        // = 8 against 9.
        EXPECT_EQ (glowBoxWidths (c.sigma), c.widths);
    }
}

TEST (GlowLayer, BoxBlurMatchesAPlainWindowSum)
{
    std::mt19937 random (4748);
    struct Case
    {
        int w, h;
        float sigma;
        // The default covers each image in the table entirely, so rows without a rectangle are
        // filled all over.
        juce::Rectangle<int> ink{0, 0, 5000, 5000}; // only these pixels are not zero
    };
    // Whole images, then ink in a corner, against one edge and in the middle (the blur skips what
    // no window of ink reaches), one pixel, and none at all.
    for (const auto c : {Case{23, 17, 3.0f},
                         Case{40, 9, 1.5f},
                         Case{1, 30, 2.25f},
                         Case{30, 1, 4.5f},
                         Case{5, 5, 12.0f},
                         Case{30, 5, 2000.0f},
                         Case{60, 50, 3.0f, {0, 0, 7, 5}},
                         Case{60, 50, 6.0f, {55, 10, 5, 20}},
                         Case{80, 40, 2.25f, {30, 15, 12, 6}},
                         Case{80, 40, 4.5f, {40, 20, 1, 1}},
                         Case{80, 1, 3.0f, {20, 0, 5, 1}},
                         Case{20, 20, 3.0f, {}}})
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " sigma " + juce::String (c.sigma));
        auto image = blankImage (c.w, c.h);
        {
            // The four bytes are independent, so a colour byte may exceed its alpha. That is fine
            // here, because the blur is expected to treat each channel on its own.
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        data.getPixelPointer (x, y)[ch] = c.ink.contains (x, y) ? (juce::uint8) (random() & 0xFF) : 0;
        }
        // Computed before the blur, which works in place and would otherwise feed its own output
        // to the reference. The reference clips windows at the borders by testing each index, so
        // it also covers sigma 2000, whose windows are far wider than the 30 x 5 image.
        const auto expected = referenceBlur (image, glowBoxWidths (c.sigma));
        boxBlurGlow (image, c.sigma);
        EXPECT_EQ (bytesOf (image), expected);
    }
}

TEST (GlowLayer, BoxBlurBelowHalfAPixelChangesNothing)
{
    auto image = blankImage (9, 9);
    image.setPixelAt (4, 4, juce::Colours::white);
    const auto before = bytesOf (image);
    // Two routes to no change: a sigma below one half, and exactly one half, where the widths
    // themselves leave nothing to spread.
    boxBlurGlow (image, 0.4f);
    EXPECT_EQ (bytesOf (image), before);
    boxBlurGlow (image, 0.5f); // box widths 1, 1, 1: radius 0 everywhere
    EXPECT_EQ (bytesOf (image), before);

    juce::Image empty;
    // An image without pixel data must be accepted and stay invalid.
    boxBlurGlow (empty, 3.0f);
    EXPECT_FALSE (empty.isValid());
}

TEST (GlowLayer, BoxBlurSpreadsLikeAGaussianOfSigma)
{
    for (const auto sigma : {1.5f, 3.0f, 4.5f, 8.0f})
    {
        SCOPED_TRACE (sigma);
        // An 11 px full-height stripe, read in the middle row: there the column passes see
        // constant columns and leave them be, so the row is the 1-D response. Blurring adds the
        // kernel's variance to the stripe's own ((11^2 - 1) / 12 = 10).
        auto image = blankImage (161, 200);
        // Even at sigma 8 the windows of 15, 15 and 17 reach just 7 + 7 + 8 = 22 pixels, so
        // neither the top and bottom edges nor the image's sides influence row 100.
        image.clear ({75, 0, 11, 200}, juce::Colours::white);
        boxBlurGlow (image, sigma);

        // Zeroth, first and second moments of the row: first / sum is the mean, and second / sum
        // minus the squared mean is the variance. The stripe covers columns 75 to 85, so its mean
        // is 80.
        double sum = 0.0, first = 0.0, second = 0.0;
        for (int x = 0; x < 161; ++x)
        {
            const auto a = (double) image.getPixelAt (x, 100).getAlpha();
            sum += a;
            first += a * x;
            second += a * x * x;
        }
        const auto mean = first / sum;
        EXPECT_NEAR (mean, 80.0, 0.01);
        // For sigma 3 the allowed band is 9 plus or minus 1.35. The three boxes only approximate a
        // Gaussian and add about 8, which lies inside it.
        EXPECT_NEAR (second / sum - mean * mean - 10.0, (double) sigma * sigma, 0.15 * sigma * sigma);
    }
}

TEST (GlowLayer, CentredGlowTextIsCentredIncludingItsTracking)
{
    PhosphorTheme theme;
    const auto font = theme.font (14.0f);
    const juce::String text ("HHHH");
    // Tracking counts between characters and not after the last one, so four glyphs have three
    // gaps, 18 px in all. Counting a fourth would push centred text 3 px to the left.
    const auto tracking = 6.0f;
    // Independent of the glyph cache: JUCE's own advance of one H.
    const auto width = 4.0f * font.getStringWidthFloat ("H") + 3.0f * tracking;

    // Each call uses a new layer, so no glow is carried over from one alignment to the next.
    const auto render = [&] (float x, int flags, bool glow)
    {
        auto image = blankImage (240, 60);
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        GlowLayer layer;
        if (glow)
            drawGlowText (g, layer, text, x, 40.0f, tracking, juce::Colours::white, flags);
        else
            drawSpacedText (g, text, x, 40.0f, tracking, flags);
        return image;
    };

    // The threshold of 128 takes pixels that are at least about half covered, which keeps faint
    // antialiased edges from moving the measured extent.
    const auto left = inkColumns (render (60.0f, juce::Justification::left, false), 128);
    const auto centred = inkColumns (render (120.0f, juce::Justification::horizontallyCentred, false), 128);
    const auto right = inkColumns (render (180.0f, juce::Justification::right, false), 128);
    ASSERT_FALSE (left.isEmpty());
    // The anchor moves from 60 to 120, and centring takes back half the width. For right alignment
    // the anchor moves by 120 and the whole width is taken back.
    EXPECT_NEAR (centred.getStart(), left.getStart() + 60.0f - width / 2.0f, 1.0);
    EXPECT_NEAR (centred.getEnd(), left.getEnd() + 60.0f - width / 2.0f, 1.0);
    EXPECT_NEAR (right.getStart(), left.getStart() + 120.0f - width, 1.0);
    EXPECT_EQ (centred.getLength(), left.getLength());

    // With its glow, the whole picture's weight shifts by the same amount.
    const auto glowLeft = alphaCentroidX (render (60.0f, juce::Justification::left, true));
    const auto glowCentred = alphaCentroidX (render (120.0f, juce::Justification::horizontallyCentred, true));
    EXPECT_NEAR (glowCentred, glowLeft + 60.0 - width / 2.0, 0.75);
}

TEST (GlowLayer, SpacedTextLooksLikeEachCharacterDrawnAsALine)
{
    PhosphorTheme theme;
    for (const auto type : {PhosphorThemeType::amber, PhosphorThemeType::green})
    {
        SCOPED_TRACE ((int) type);
        theme.setType (type);
        const auto font = theme.font (13.0f);
        // The spaces, one of them at the end, check that characters without ink still advance the
        // pen.
        const juce::String text ("K47 -0.5 dB ");
        const auto tracking = 2.25f;

        auto spaced = blankImage (300, 50);
        {
            juce::Graphics g (spaced);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            drawSpacedText (g, text, 20.3f, 30.6f, tracking, juce::Justification::left);
        }

        // JUCE's own single-line text, one character at a time, advanced by JUCE's own widths.
        auto reference = blankImage (300, 50);
        {
            juce::Graphics g (reference);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            // The pen keeps its fraction and is rounded just for drawing, so rounding errors do
            // not add up along the text: 20.3 draws at 20, and the next position is still computed
            // from 20.3. The baseline of 30.6 is drawn at 31 in the same way.
            auto pen = 20.3f;
            for (int i = 0; i < text.length(); ++i)
            {
                const auto character = text.substring (i, i + 1);
                g.drawSingleLineText (character, juce::roundToInt (pen), 31, juce::Justification::left);
                pen += font.getStringWidthFloat (character) + tracking;
            }
        }
        EXPECT_EQ (bytesOf (spaced), bytesOf (reference));
    }
}

TEST (GlowLayer, GlowTextKeyFollowsTextColourPlaceAndScale)
{
    PhosphorTheme theme;
    GlowLayer layer;
    // The layer is shared by all calls, so the returned key is the one the latest draw left
    // behind. The scale reaches drawGlowText through the graphics context and not as an argument.
    const auto keyOf = [&] (const juce::String& text, juce::Colour colour, float x, float scale, float height)
    {
        RecordingContext context ({0, 0, 400, 100}, scale);
        juce::Graphics g (context);
        g.setFont (theme.font (height));
        drawGlowText (g, layer, text, x, 40.0f, 1.0f, colour, 0);
        return layer.key;
    };

    const auto base = keyOf ("-3.2", juce::Colours::orange, 20.0f, 1.0f, 12.0f);
    // Equal input must give an equal key, or each paint would render the glow again. The lines
    // below change one input at a time, and each change alone has to alter the key.
    EXPECT_EQ (keyOf ("-3.2", juce::Colours::orange, 20.0f, 1.0f, 12.0f), base);
    EXPECT_NE (keyOf ("-3.3", juce::Colours::orange, 20.0f, 1.0f, 12.0f), base);
    EXPECT_NE (keyOf ("-3.2", juce::Colours::red, 20.0f, 1.0f, 12.0f), base);
    EXPECT_NE (keyOf ("-3.2", juce::Colours::orange, 21.0f, 1.0f, 12.0f), base);
    EXPECT_NE (keyOf ("-3.2", juce::Colours::orange, 20.0f, 2.0f, 12.0f), base);
    EXPECT_NE (keyOf ("-3.2", juce::Colours::orange, 20.0f, 1.0f, 13.0f), base);

    RecordingContext context ({0, 0, 400, 100});
    juce::Graphics g (context);
    GlowLayer untouched;
    // Empty text must leave both layer and context alone: the key keeps its initial -1 and nothing
    // is drawn.
    drawGlowText (g, untouched, {}, 10.0f, 40.0f, 1.0f, juce::Colours::orange, 0);
    EXPECT_EQ (untouched.key, -1);
    EXPECT_TRUE (context.images.empty());
    EXPECT_TRUE (context.glyphs.empty());
}

TEST (GlowLayer, OutlineGlowKeepsItsImageUntilKeyColourOrThicknessChange)
{
    RecordingContext context ({0, 0, 400, 400});
    juce::Graphics g (context);
    GlowLayer layer;
    juce::Path path;
    // The segment gets no thickness of its own, so the width of the line comes from the stroke
    // that drawGlowOutline applies.
    path.addLineSegment ({50.0f, 50.0f, 150.0f, 80.0f}, 0.0f);

    drawGlowOutline (g, layer, 9, path, juce::Colours::orange, 2.0f, 2);
    const auto* first = layer.glowImage.getPixelData();
    ASSERT_NE (first, nullptr);
    // The path's bounds grown by the thickness, then by the strength-2 margin of 20.
    EXPECT_EQ (layer.area, path.getBounds().expanded (2.0f).getSmallestIntegerContainer().expanded (20));

    drawGlowOutline (g, layer, 9, path, juce::Colours::orange, 2.0f, 2);
    EXPECT_EQ (layer.glowImage.getPixelData(), first);

    // The caller's key remains 9 throughout, so colour and thickness have to take part in the
    // decision to render. Otherwise the red outline would sit on an orange glow.
    drawGlowOutline (g, layer, 9, path, juce::Colours::red, 2.0f, 2);
    const auto* recoloured = layer.glowImage.getPixelData();
    EXPECT_NE (recoloured, first);
    drawGlowOutline (g, layer, 9, path, juce::Colours::red, 3.0f, 2);
    EXPECT_NE (layer.glowImage.getPixelData(), recoloured);
}

TEST (GlowLayer, OutlineGlowSurroundsTheStroke)
{
    auto target = blankImage (200, 100);
    juce::Graphics g (target);
    GlowLayer layer;
    juce::Path path;
    path.addLineSegment ({40.0f, 50.0f, 160.0f, 50.0f}, 0.0f);
    drawGlowOutline (g, layer, 1, path, juce::Colours::white, 2.0f, 3);

    // A stroke of 2 px along y = 50 covers 49 to 51, so this row is filled completely and reaches
    // full alpha.
    EXPECT_EQ (target.getPixelAt (100, 50).getAlpha(), 255); // the stroke itself
    EXPECT_GT (target.getPixelAt (100, 56).getAlpha(), 0);   // its glow above and below
    EXPECT_GT (target.getPixelAt (100, 44).getAlpha(), 0);
    EXPECT_NEAR (
        target.getPixelAt (100, 57).getAlpha(), target.getPixelAt (100, 42).getAlpha(), 2); // both 7.5 px from the centre line
}

TEST (GlowLayer, GlyphWidthsCountTrailingSpacesAndAreCachedPerFont)
{
    PhosphorTheme theme;
    const auto font = theme.font (20.0f);
    EXPECT_NEAR (measureGlyphWidth (font, "A"), font.getStringWidthFloat ("A"), 0.01);
    EXPECT_NEAR (measureGlyphWidth (font, "A "), font.getStringWidthFloat ("A") + font.getStringWidthFloat (" "), 0.01);
    EXPECT_GT (measureGlyphWidth (font, " "), 0.0f);

    // "A" has been measured with this font above, so measuring it again must find the stored width
    // and add no node.
    const auto nodes = glyphWidthCacheNodes();
    measureGlyphWidth (font, "A");
    EXPECT_EQ (glyphWidthCacheNodes(), nodes);

    // A cache that ignored the font's height would return the old width here instead of one twice
    // as large.
    const auto bigger = font.withHeight (font.getHeight() * 2.0f);
    EXPECT_NEAR (measureGlyphWidth (bigger, "A"), 2.0f * measureGlyphWidth (font, "A"), 0.05);
}

TEST (GlowLayer, GlyphWidthOffTheMessageThreadMeasuresWithoutTheCache)
{
    PhosphorTheme theme;
    // No other test here uses this height, so "Q" is not yet in the cache when the worker measures
    // it.
    const auto font = theme.font (17.25f);
    const auto nodes = glyphWidthCacheNodes();

    float offThread = 0.0f;
    std::thread worker ([&] { offThread = measureGlyphWidth (font, "Q"); });
    // Joining before the read makes the worker's write to offThread visible here without a lock.
    worker.join();

    EXPECT_EQ (glyphWidthCacheNodes(), nodes);
    EXPECT_NEAR (offThread, font.getStringWidthFloat ("Q"), 0.01);
    EXPECT_EQ (measureGlyphWidth (font, "Q"), offThread);
    // The worker left no entry, so the measurement on this thread is the one that adds the node;
    // its width must equal the uncached one exactly.
    EXPECT_EQ (glyphWidthCacheNodes(), nodes + 1);
}

TEST (GlowLayer, GlyphWidthCacheEmptiesPastItsNodeLimit)
{
    PhosphorTheme theme;
    const auto font = theme.font (10.0f);
    std::size_t most = 0;
    bool emptied = false;
    // 4500 different characters are more than the cache may hold, so it must empty at least once.
    // Earlier tests in the process may have left entries, so the loop records that the count fell
    // and not at which step.
    for (int i = 0; i < 4500; ++i)
    {
        const auto before = glyphWidthCacheNodes();
        const auto text = juce::String::charToString ((juce::juce_wchar) (0x4E00 + i));
        const auto width = measureGlyphWidth (font, text);
        // Holds right after an emptying as well: the second call must return exactly the width the
        // first one gave.
        EXPECT_NEAR (width, measureGlyphWidth (font, text), 0.0);
        most = std::max (most, glyphWidthCacheNodes());
        emptied = emptied || glyphWidthCacheNodes() < before;
    }
    EXPECT_LE (most, 4097u);
    EXPECT_TRUE (emptied);
}

TEST (GlowLayer, CacheHitsAllocateNothing)
{
    PhosphorTheme theme;
    const auto font = theme.font (14.0f);
    GlowLayer layer;
    RecordingContext context ({0, 0, 400, 100});
    juce::Graphics g (context);
    g.setFont (font);
    const juce::String text ("-12.5 dB");
    // Made before counting starts, because building a juce::String allocates. "5" also occurs in
    // the text above, so its width is already stored by the time it is measured.
    const juce::String five ("5");

    drawGlowText (g, layer, text, 100.0f, 40.0f, 1.5f, juce::Colours::orange, juce::Justification::horizontallyCentred);
    const auto glyphsPerDraw = context.glyphs.size();
    ASSERT_GT (glyphsPerDraw, 0u);
    // Emptied so that the sizes checked after the counted draw come from that draw alone.
    context.images.clear();
    context.glyphs.clear();

    {
        testsupport::ScopedAllocationCounter counter;
        drawGlowText (g, layer, text, 100.0f, 40.0f, 1.5f, juce::Colours::orange, juce::Justification::horizontallyCentred);
        measureGlyphWidth (font, five);
        EXPECT_EQ (counter.count(), 0u);
    }
    // The hit still drew the glow image and every glyph.
    EXPECT_EQ (context.images.size(), 1u);
    EXPECT_EQ (context.glyphs.size(), glyphsPerDraw);

    // Into a real image the glow adds nothing to what the renderer itself costs: the text, and one
    // blit of the glow image (JUCE's software renderer makes a clip region per blit).
    auto image = blankImage (400, 100);
    juce::Graphics ig (image);
    ig.setFont (font);
    ig.setColour (juce::Colours::orange);
    GlowLayer imageLayer;
    drawGlowText (ig, imageLayer, text, 100.0f, 40.0f, 1.5f, juce::Colours::orange, juce::Justification::horizontallyCentred);
    // Together with the line above, this runs both ways of drawing once, so first-time costs such
    // as glyph caching stay out of the counts that follow.
    drawSpacedText (ig, text, 100.0f, 40.0f, 1.5f, juce::Justification::horizontallyCentred);

    std::size_t glowing = 0, plain = 0, blit = 0;
    {
        testsupport::ScopedAllocationCounter counter;
        drawGlowText (ig, imageLayer, text, 100.0f, 40.0f, 1.5f, juce::Colours::orange, juce::Justification::horizontallyCentred);
        glowing = counter.count();
    }
    {
        testsupport::ScopedAllocationCounter counter;
        drawSpacedText (ig, text, 100.0f, 40.0f, 1.5f, juce::Justification::horizontallyCentred);
        plain = counter.count();
    }
    {
        const auto transform =
            juce::AffineTransform::translation ((float) imageLayer.area.getX(), (float) imageLayer.area.getY());
        testsupport::ScopedAllocationCounter counter;
        ig.drawImageTransformed (imageLayer.glowImage, transform);
        blit = counter.count();
    }
    // An exact sum: looking up the cached glow may not add a single allocation to the text and the
    // blit.
    EXPECT_EQ (glowing, plain + blit);
}

namespace
{
juce::Image widgetlessRender (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint)
{
    auto image = blankImage (juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}
} // namespace

TEST (GlowLayer, ResamplingARegionWritesItAsTheWholePassDoesAndNothingElse)
{
    std::mt19937 random (5108);
    const auto source = randomPremultiplied (61, 47, random);
    struct Case
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> region;
    };
    const auto page = juce::AffineTransform::scale (2.0f * 1.2413127f).translated (0.37f, 0.81f);
    // Inside, along each edge (where the outline's coverage fades), a corner and past the target.
    for (const auto c : {Case{juce::AffineTransform::scale (2.0f), {30, 20, 17, 9}},
                         Case{juce::AffineTransform::scale (2.0f), {0, 0, 122, 5}},
                         Case{juce::AffineTransform::scale (2.0f), {110, 40, 40, 60}},
                         Case{page, {0, 80, 9, 200}},
                         Case{page, {140, 100, 20, 17}},
                         Case{juce::AffineTransform::scale (1.25f), {3, 50, 70, 30}}})
    {
        SCOPED_TRACE (c.region.toString());
        // Rounds up so that the transformed source fits entirely: on the page transform, 0.37 +
        // 2.4826 x 61 is about 151.8, which needs 152 columns.
        const auto tw = (int) std::ceil (c.transform.getTranslationX() + c.transform.mat00 * 61.0f);
        const auto th = (int) std::ceil (c.transform.getTranslationY() + c.transform.mat11 * 47.0f);
        juce::Image whole (juce::Image::ARGB, tw, th, false, juce::SoftwareImageType());
        resampleGlowImage (source, whole, c.transform);

        juce::Image part (juce::Image::ARGB, tw, th, false, juce::SoftwareImageType());
        // An opaque colour marks pixels that were not written, so a write outside the region is
        // noticed.
        const auto sentinel = juce::Colour (0xFF102030u);
        part.clear (part.getBounds(), sentinel);
        // The third region ends at 150 x 100 while its target is 122 x 94, so the call also has to
        // clip. Inside the region each pixel must equal the whole pass, fading edges included;
        // outside, the sentinel must survive.
        resampleGlowImage (source, part, c.transform, c.region);

        int wrong = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
            {
                const auto expected = c.region.contains (x, y) ? whole.getPixelAt (x, y) : sentinel;
                wrong += part.getPixelAt (x, y).getARGB() != expected.getARGB() ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);
    }
}

TEST (GlowLayer, AChangingGlowRenderedAgainInPartsEqualsAWholeRender)
{
    // A long fixed bar and a short one whose right end moves; the glow is first rendered for one
    // length, then for the other with the moved stretch named as the change. A layer rendered
    // once for the second length (and one drawn the plain way) is the reference: glow image and
    // painted pixels must be identical, at the device scales a window uses.
    struct Case
    {
        const char* what;
        juce::Rectangle<float> fixed;
        float x, y, from, to;
        int strength;
    };
    for (const auto c : {Case{"scale-1 glow, growing", {40.3f, 30.2f, 160.0f, 6.5f}, 40.3f, 44.6f, 20.0f, 23.7f, 1},
                         Case{"scale-1 glow, shrinking", {40.3f, 30.2f, 160.0f, 6.5f}, 40.3f, 44.6f, 23.7f, 20.0f, 1},
                         Case{"half-scale glow, inside", {60.25f, 50.5f, 250.0f, 20.0f}, 60.25f, 150.5f, 40.0f, 43.5f, 3},
                         Case{"half-scale glow, shrinking", {60.25f, 50.5f, 250.0f, 20.0f}, 60.25f, 150.5f, 43.5f, 41.2f, 3},
                         Case{"half-scale glow, at its edge", {60.25f, 50.5f, 250.0f, 20.0f}, 60.25f, 150.5f, 245.0f, 249.5f, 3},
                         Case{"a change too large for a part", {60.25f, 50.5f, 250.0f, 20.0f}, 60.25f, 150.5f, 40.0f, 200.0f, 3}})
    {
        // Takes the longer of the two lengths, so bounds and area are the same before and after
        // the change and the held image can be updated in place. For the first row the area is 185
        // x 47, small enough for scale 1; the 250-wide bars reach 311 x 169 and are rendered at
        // half scale.
        const auto bounds = c.fixed.getUnion ({c.x, c.y, juce::jmax (c.from, c.to), 8.0f});
        const auto element = [&c] (float length)
        {
            // The length is copied, while the case is held by reference, so the returned function
            // must not outlive this pass of the loop.
            return [&c, length] (juce::Graphics& g)
            {
                g.setColour (juce::Colour (0xFFFFD700u));
                g.fillRect (c.fixed);
                g.setColour (juce::Colour (0xFF806600u));
                g.fillRect (juce::Rectangle<float> (c.x, c.y, length, 8.0f));
            };
        };
        // The stretch between the two ends, the same rectangle for growing and shrinking: 20 to
        // 23.7 from x = 40.3 gives 60.3 to 64.0. It names changed ink without the blur around it,
        // so adding that reach is left to drawChangingGlow.
        const juce::Rectangle<float> changed (c.x + juce::jmin (c.from, c.to), c.y, std::abs (c.to - c.from), 8.0f);

        for (const auto scale : {1.0f, 1.2413127f, 2.0f})
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (scale));
            const auto paint = [scale] (const std::function<void (juce::Graphics&)>& draw)
            { return widgetlessRender (400, 260, scale, draw); };

            GlowLayer layer;
            // An empty change asks for a whole render. The next call has a new key and a named
            // change, which permits updating a part, and returns true because it rendered.
            paint ([&] (juce::Graphics& g) { drawChangingGlow (g, layer, 1, bounds, c.strength, element (c.from), {}); });
            const auto moved =
                paint ([&] (juce::Graphics& g)
                       { EXPECT_TRUE (drawChangingGlow (g, layer, 2, bounds, c.strength, element (c.to), changed)); });

            GlowLayer once, plain;
            const auto expected =
                paint ([&] (juce::Graphics& g) { drawChangingGlow (g, once, 2, bounds, c.strength, element (c.to), {}); });
            const auto plainPaint =
                paint ([&] (juce::Graphics& g) { drawGlow (g, plain, 2, bounds, c.strength, element (c.to)); });

            // An update that covered too little of the blur's reach would leave a rim of the old
            // glow, and it would be counted here. Comparing the second layer with drawGlow's then
            // ties both ways of drawing to the same pixels.
            EXPECT_EQ (differenceOf (layer.glowImage, once.glowImage, once.glowImage.getBounds()).count, 0);
            EXPECT_EQ (differenceOf (once.glowImage, plain.glowImage, once.glowImage.getBounds()).count, 0);
            const auto d = differenceOf (moved, expected, expected.getBounds());
            EXPECT_EQ (d.count, 0) << d.describe();
            EXPECT_EQ (differenceOf (plainPaint, expected, expected.getBounds()).count, 0);

            // The same key again draws the held glow without rendering.
            paint ([&] (juce::Graphics& g)
                   { EXPECT_FALSE (drawChangingGlow (g, layer, 2, bounds, c.strength, element (c.to), changed)); });
        }
    }
}
