#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Small text tools shared by the store's rules. White space here is the ASCII
// set (blank, tab, line feed, vertical tab, form feed, carriage return): JUCE's
// own trimming asks the C library, whose answer changes with the host's locale.
namespace k4748p::text
{
bool isBlank (juce::juce_wchar c) noexcept;

juce::String trimmed (const juce::String& s);
juce::String trimmedEnd (const juce::String& s);

/** Bytes of the string's UTF-8 form, without the terminating zero. */
std::size_t utf8Bytes (const juce::String& s) noexcept;

/** The longest start of s, in whole characters, of at most maxBytes UTF-8 bytes. */
juce::String cutToUtf8Bytes (const juce::String& s, std::size_t maxBytes);

/** ASCII letters only, so no locale can turn another letter into one. */
juce::String asciiUpperCase (const juce::String& s);

} // namespace k4748p::text
