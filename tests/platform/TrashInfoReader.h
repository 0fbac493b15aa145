/*
 * Reads a trash record without calling the platform code that writes it, so the tests do not check
 * that code against itself. The file is taken line by line: the first line must be the group
 * header, then the path goes through percentDecode and the date through strptime and mktime.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <ctime>
#include <string>

// An independent reader of a trash info record, as a file manager reads it: the group
// line, Path percent-decoded byte by byte, DeletionDate as local time.
namespace trashtest
{
// Check valid first: path may already be filled when a later line ends the reading early.
struct TrashInfo
{
    bool valid = false;
    std::string path;
    std::time_t deletedAt = 0;
};

inline int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline std::string percentDecode (const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // A percent sign without two hex digits after it is kept as it is. "%C3" gives 12 * 16 + 3
        // = 195, one byte.
        if (s[i] == '%' && i + 2 < s.size() && hexValue (s[i + 1]) >= 0 && hexValue (s[i + 2]) >= 0)
        {
            out += (char) (hexValue (s[i + 1]) * 16 + hexValue (s[i + 2]));
            i += 2;
        }
        else
            out += s[i];
    }
    return out;
}

inline TrashInfo readTrashInfo (const juce::File& f)
{
    TrashInfo result;
    juce::MemoryBlock bytes;
    if (! f.loadFileAsData (bytes))
        return result;
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    bool inGroup = false, firstLine = true, sawPath = false, sawDate = false;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr (start, end - start);
        start = end + 1;

        if (firstLine)
        {
            inGroup = line == "[Trash Info]";
            firstLine = false;
            continue;
        }
        if (! inGroup)
            return result;
        if (line.rfind ("Path=", 0) == 0)
        {
            result.path = percentDecode (line.substr (5));
            sawPath = true;
        }
        else if (line.rfind ("DeletionDate=", 0) == 0)
        {
            std::tm tm{};
            const auto value = line.substr (13);
            // strptime accepts trailing text, so the length is checked too; 2024-01-02T03:04:05
            // has 19 characters.
            if (value.size() != 19 || ::strptime (value.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) == nullptr)
                return result;
            // Lets mktime work out whether daylight saving applied on that date.
            tm.tm_isdst = -1;
            result.deletedAt = std::mktime (&tm); // the record holds local time
            sawDate = true;
        }
    }
    result.valid = inGroup && sawPath && sawDate;
    return result;
}

} // namespace trashtest
