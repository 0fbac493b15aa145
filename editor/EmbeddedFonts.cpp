/*
 * Creates JUCE typefaces from font data compiled into the program, so the text does not depend on
 * the fonts installed on the system. Nothing is cached here: each call asks JUCE for a typeface
 * again, so callers should keep the returned pointer.
 */
#include "EmbeddedFonts.h"

#include "TidewellFonts.h"

namespace embeddedfonts
{
juce::Typeface::Ptr createVt323()
{
    return juce::Typeface::createSystemTypefaceFor (TidewellFonts::VT323_400Regular_ttf,
                                                    static_cast<size_t> (TidewellFonts::VT323_400Regular_ttfSize));
}

juce::Typeface::Ptr createShareTechMono()
{
    return juce::Typeface::createSystemTypefaceFor (TidewellFonts::ShareTechMono_400Regular_ttf,
                                                    static_cast<size_t> (TidewellFonts::ShareTechMono_400Regular_ttfSize));
}

juce::Typeface::Ptr createInterSemiBoldItalic()
{
    return juce::Typeface::createSystemTypefaceFor (TidewellFonts::Inter_600SemiBold_Italic_ttf,
                                                    static_cast<size_t> (TidewellFonts::Inter_600SemiBold_Italic_ttfSize));
}
} // namespace embeddedfonts
