#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Which characters a font file maps, asked of the platform's font engine.
namespace platform
{
/** True when the font file in memory maps the character to a glyph of its own (not the
    missing-glyph glyph). False for data the engine cannot read. Message thread only. */
bool fontDataMapsCharacter (const void* fontData, std::size_t size, juce::juce_wchar character);
} // namespace platform
