#pragma once

#include <juce_graphics/juce_graphics.h>

// The three faces built into the program, so that no installed font is needed.
namespace embeddedfonts
{
/** "VT323" Regular: the amber and gold face and the process-wide sans-serif face. */
juce::Typeface::Ptr createVt323();

/** "Share Tech Mono" Regular: the green face. */
juce::Typeface::Ptr createShareTechMono();

/** "Inter SemiBold Italic": the italic form of the process-wide sans-serif face. */
juce::Typeface::Ptr createInterSemiBoldItalic();
} // namespace embeddedfonts
