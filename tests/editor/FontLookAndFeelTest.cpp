#include "ImageProbe.h"
#include "editor/K4748FontLookAndFeel.h"
#include "editor/PhosphorLookAndFeel.h"
#include "editor/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
juce::String faceNameFor (juce::LookAndFeel& lnf, const juce::Font& font)
{
    return lnf.getTypefaceForFont (font)->getName();
}

juce::String resolvedFaceName (const juce::Font& font)
{
    return font.getTypefacePtr()->getName();
}

juce::Image renderText (const juce::Font& font)
{
    return imageprobe::render (120,
                               40,
                               [&] (juce::Graphics& g)
                               {
                                   g.fillAll (juce::Colours::black);
                                   g.setColour (juce::Colours::white);
                                   g.setFont (font);
                                   g.drawText ("Rag7", 0, 0, 120, 40, juce::Justification::centred, false);
                               });
}

bool fontLookAndFeelIsDefault()
{
    return dynamic_cast<K4748FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}
} // namespace

TEST (K4748FontLookAndFeel, TypefaceResolutionTable)
{
    K4748FontLookAndFeel lnf;
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const int bold = juce::Font::bold, italic = juce::Font::italic, plain = juce::Font::plain;

    struct Case
    {
        juce::String family;
        int style;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {sans, plain, "VT323"},
        {sans, bold, "VT323"},
        {sans, italic, "Inter"},
        {sans, bold | italic, "Inter"},
        {"VT323", plain, "VT323"},
        {"VT323", bold, "VT323"},
        {"VT323", italic, "VT323"},
        {"Share Tech Mono", bold, "Share Tech Mono"},
        {"Share Tech Mono", italic, "Share Tech Mono"},
        {"Inter", plain, "Inter"},
        {"DejaVu Sans Mono", plain, "DejaVu Sans Mono"}, // any other family stays the system's
    };

    for (const auto& c : cases)
        EXPECT_EQ (faceNameFor (lnf, juce::Font (c.family, 20.0f, c.style)), c.expected) << c.family << " style " << c.style;

    // The italic face is Inter's semi-bold italic, not a regular face under another name.
    const auto italicFace = lnf.getTypefaceForFont (juce::Font (sans, 20.0f, italic));
    EXPECT_TRUE (italicFace->getStyle().containsIgnoreCase ("Italic")) << italicFace->getStyle();
}

TEST (K4748FontLookAndFeel, BoldOnAMemoryFaceKeepsTheFaceOnlyThroughTheMapping)
{
    PhosphorTheme theme; // amber: VT323
    const auto regular = theme.font (24.0f);
    const auto regularImage = renderText (regular);

    juce::Image fallbackImage;
    {
        // Without the mapping JUCE resolves "VT323" bold through the system list. Its own size:
        // JUCE keeps laid-out text by font name, style and height, whatever face drew it.
        ASSERT_FALSE (fontLookAndFeelIsDefault());
        juce::Typeface::clearTypefaceCache();
        const auto probe = regular.withHeight (regular.getHeight() + 1.0f);
        const auto bold = probe.boldened();
        const auto fallbackName = resolvedFaceName (bold);
        EXPECT_NE (fallbackName, "VT323") << "the system list knows the memory face after all";
        EXPECT_FALSE (imageprobe::sameImage (renderText (bold), renderText (probe)));
        fallbackImage = renderText (juce::Font (fallbackName, regular.getHeight(), juce::Font::bold));
        EXPECT_FALSE (imageprobe::sameImage (fallbackImage, regularImage));
    }

    {
        const SharedFontLookAndFeel fonts;
        for (const auto& variant :
             {regular.boldened(), regular.italicised(), regular.withStyle (juce::Font::bold | juce::Font::italic)})
        {
            EXPECT_EQ (resolvedFaceName (variant), "VT323");
            const auto image = renderText (variant);
            EXPECT_FALSE (imageprobe::sameImage (image, fallbackImage)) << "drew the system fallback";
            EXPECT_TRUE (imageprobe::sameImage (image, regularImage)) << "not VT323's glyphs";
        }

        auto setBold = regular;
        setBold.setBold (true);
        EXPECT_EQ (resolvedFaceName (setBold), "VT323");

        theme.setType (PhosphorThemeType::green);
        EXPECT_EQ (resolvedFaceName (theme.font (24.0f).boldened()), "Share Tech Mono");
    }
}

TEST (K4748FontLookAndFeel, ProcessWideInstanceLeavesTheDefaultBeforeItGoes)
{
    ASSERT_FALSE (fontLookAndFeelIsDefault());
    juce::Component orphan; // no look-and-feel of its own: follows the default

    {
        SharedFontLookAndFeel first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
        EXPECT_EQ (&orphan.getLookAndFeel(), &first.get());
        EXPECT_EQ (resolvedFaceName (juce::Font ("VT323", 20.0f, juce::Font::bold)), "VT323");
        {
            SharedFontLookAndFeel second;
            EXPECT_EQ (&second.get(), &first.get()) << "one per process";
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get()) << "still held by the first window";
    }

    // The last holder is gone: JUCE's own default is back, and no name resolves to the old faces.
    EXPECT_FALSE (fontLookAndFeelIsDefault());
    EXPECT_EQ (dynamic_cast<K4748FontLookAndFeel*> (&orphan.getLookAndFeel()), nullptr);
    EXPECT_NE (resolvedFaceName (juce::Font ("VT323", 20.0f, juce::Font::bold)), "VT323");

    {
        // A window opened again gets a fresh instance, and fallbacks resolved meanwhile are forgotten.
        SharedFontLookAndFeel reopened;
        EXPECT_TRUE (fontLookAndFeelIsDefault());
        EXPECT_EQ (resolvedFaceName (juce::Font ("VT323", 20.0f, juce::Font::bold)), "VT323");
        EXPECT_EQ (resolvedFaceName (juce::Font (20.0f)), "VT323");
    }
    EXPECT_FALSE (fontLookAndFeelIsDefault());
    EXPECT_NE (resolvedFaceName (juce::Font (20.0f)), "VT323");
}

TEST (K4748FontLookAndFeel, AGreenWindowLeavesTheProcessFaceOnVT323)
{
    const SharedFontLookAndFeel fonts;
    PhosphorTheme green;
    green.setType (PhosphorThemeType::green);
    PhosphorLookAndFeel editorLook (green);

    // The editor look-and-feel names Share Tech Mono as its own sans-serif face, but JUCE
    // resolves fonts by name through the default look-and-feel only, so several windows in
    // different themes share one process face.
    EXPECT_EQ (faceNameFor (editorLook, juce::Font (14.0f)), "Share Tech Mono");
    EXPECT_EQ (resolvedFaceName (juce::Font (14.0f)), "VT323");

    juce::Label label ({}, "-14.0 LUFS");
    label.setLookAndFeel (&editorLook);
    EXPECT_EQ (resolvedFaceName (label.getFont()), "VT323");
    label.setLookAndFeel (nullptr);
}
