#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// JUCE's XML parser recurses once per nested element and has no depth limit, so
// a small hostile file can exhaust a thread's stack. Everything the store (and
// the host-state restore) parses goes through these guards first.
namespace k4748p
{
inline constexpr int maxXmlNesting = 64;

/** The deepest element nesting JUCE's parser would reach on this text, found by
    walking the text the way that parser does, without recursion and without
    building anything. The root alone is 1; the root with children is 2. */
int xmlNestingDepth (const juce::String& xmlText);

/** Whether the text holds a document type declaration (its entities can expand
    into elements or into a huge text), in any letter case, anywhere. */
bool holdsDoctype (const juce::String& xmlText);

/** Null for a DOCTYPE, nesting beyond maxXmlNesting or anything JUCE cannot parse. */
std::unique_ptr<juce::XmlElement> parseXmlGuarded (const juce::String& xmlText);

/** The binary form AudioProcessor::copyXmlToBinary writes ("VC2!", a 32-bit
    little-endian length, the text, a zero byte), decoded with the guards.
    Null unless the magic is right and the length is above 0, has its top bit
    clear and fits in the data; the text, up to any zero byte, must be valid UTF-8. */
std::unique_ptr<juce::XmlElement> decodeBinaryXml (const void* data, std::size_t numBytes);

} // namespace k4748p
