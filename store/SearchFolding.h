#pragma once

#include <juce_core/juce_core.h>

// The plain lower-case form that search queries and searched texts are both
// reduced to. The folding is the same on every machine and under every locale.
namespace k4748p
{
juce::String foldForSearch (const juce::String& text);

/** The folded terms of a query, split at blanks, tabs and line breaks. */
juce::StringArray searchTokens (const juce::String& text);

/** All three already folded. A term starting with '#' looks only at the tags. */
bool matchesSearchTerm (const juce::String& term, const juce::String& foldedText, const juce::StringArray& foldedTags);

} // namespace k4748p
