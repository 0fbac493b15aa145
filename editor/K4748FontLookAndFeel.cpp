#include "K4748FontLookAndFeel.h"

#include "EmbeddedFonts.h"

namespace
{
// Fonts already resolved through the previous default keep pointing at its faces otherwise.
void forgetResolvedTypefaces()
{
    juce::Typeface::clearTypefaceCache();
}

} // namespace

K4748FontLookAndFeel::K4748FontLookAndFeel()
    : monoFace (embeddedfonts::createVt323()), italicFace (embeddedfonts::createInterSemiBoldItalic()),
      techFace (embeddedfonts::createShareTechMono())
{
    setDefaultSansSerifTypeface (monoFace);
}

K4748FontLookAndFeel::~K4748FontLookAndFeel()
{
    // After JUCE's shutdown there is no default to hand back, and touching the desktop would
    // bring it back to life.
    if (installed && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        forgetResolvedTypefaces();
    }
    // The faces go with the members: techFace, italicFace, then monoFace.
}

void K4748FontLookAndFeel::installAsDefault()
{
    if (installed && &juce::LookAndFeel::getDefaultLookAndFeel() == this)
        return;

    juce::LookAndFeel::setDefaultLookAndFeel (this);
    installed = true;
    forgetResolvedTypefaces();
}

juce::Typeface::Ptr K4748FontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const bool isDefaultSans = name == juce::Font::getDefaultSansSerifFontName();

    if (isDefaultSans && font.isItalic())
        return italicFace;

    // Bold and italic requests on an embedded family keep the embedded face.
    if (name == monoFamily)
        return monoFace;
    if (name == techFamily)
        return techFace;
    if (name == italicFamily)
        return italicFace;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

SharedFontLookAndFeel::SharedFontLookAndFeel()
{
    lookAndFeel->installAsDefault();
}
