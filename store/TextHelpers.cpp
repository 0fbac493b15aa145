/*
 * Trims, cuts and upper-cases strings by walking JUCE character pointers one character at a time,
 * so a multi-byte character is never split. Both trims end in one shared pass that drops the
 * trailing blanks.
 */
#include "store/TextHelpers.h"

namespace k4748p::text
{
bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

namespace
{
juce::String upToLastNonBlank (juce::String::CharPointerType start)
{
    // Marks the end of the part to keep. In "a b " it stops just past b and so keeps the inner
    // blank; in an all-blank text it never moves and the result is empty.
    auto lastKept = start;
    for (auto p = start; ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isBlank (c))
            lastKept = p;
    }
    return juce::String (start, lastKept);
}
} // namespace

juce::String trimmed (const juce::String& s)
{
    auto start = s.getCharPointer();
    while (! start.isEmpty() && isBlank (*start))
        ++start;
    return upToLastNonBlank (start);
}

juce::String trimmedEnd (const juce::String& s)
{
    return upToLastNonBlank (s.getCharPointer());
}

std::size_t utf8Bytes (const juce::String& s) noexcept
{
    return s.getNumBytesAsUTF8();
}

juce::String cutToUtf8Bytes (const juce::String& s, std::size_t maxBytes)
{
    if (s.getNumBytesAsUTF8() <= maxBytes)
        return s;

    auto start = s.getCharPointer();
    auto p = start;
    std::size_t used = 0;
    while (! p.isEmpty())
    {
        const auto next = juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        // With maxBytes 4, a text of 1, 2 and 2 byte characters stops after 3 bytes, since the
        // last one would make 5.
        if (used + next > maxBytes)
            break;
        used += next;
        ++p;
    }
    return juce::String (start, p);
}

juce::String asciiUpperCase (const juce::String& s)
{
    juce::String result;
    result.preallocateBytes (s.getNumBytesAsUTF8() + 1);
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c >= 'a' && c <= 'z')
            c = (juce::juce_wchar) (c - 'a' + 'A');
        result += c;
    }
    return result;
}

} // namespace k4748p::text
