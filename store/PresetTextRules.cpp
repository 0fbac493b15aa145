/*
 * Checks and tidies the text typed for names, tags and descriptions. The validating functions
 * return the message of the first broken rule and leave the text alone, so callers trim or clean
 * it themselves; the tidying functions return a changed copy. Tags are split in one place,
 * splitTags, which validating, joining and reading a file share. Role marks are taken off and put
 * on by two functions that draw on the same list of role names.
 */
#include "store/PresetTextRules.h"

#include "processor/Identifiers.h"
#include "store/TextHelpers.h"

namespace k4748p
{
namespace
{
const juce::String forbiddenNameCharacters { "/\\:*?\"<>|" };
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);
const juce::String tempMark { "_temp" };
constexpr int maxTempDigits = 8;

bool holdsControlCharacter (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < 32)
            return true;
    return false;
}

bool isReservedDeviceName (const juce::String& upperCased)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                              "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (upperCased); // exact comparison
}

juce::String plural (int n, const char* word)
{
    return juce::String (word) + (n == 1 ? "" : "s");
}

const juce::StringArray& recognisedModeNames()
{
    static const juce::StringArray names { "MID", "SIDE", "L", "R" };
    return names;
}

juce::String modeLineMark (const juce::String& roleName)
{
    return "Saved in " + roleName + " mode.";
}
} // namespace

std::size_t maxPresetNameBytes() noexcept
{
    // A temporary name adds up to 13 bytes, _temp and 8 digits, so a full name of 242 bytes grows
    // to 255 at most.
    return maxPathNameBytes - text::utf8Bytes (ids::presetExtension);
}

juce::String validatePresetName (const juce::String& rawName)
{
    const auto name = text::trimmed (rawName);

    if (name.isEmpty())
        return "the name is empty.";

    if (name.containsAnyOf (forbiddenNameCharacters))
        return "names cannot contain  / \\ : * ? \" < > |";

    if (text::utf8Bytes (name) > maxPresetNameBytes())
        return "that name is too long (the limit is " + juce::String ((int) maxPresetNameBytes())
               + " bytes - accented or emoji characters cost 2-4 bytes each).";

    if (holdsControlCharacter (name))
        return "names cannot contain control characters.";

    if (name.startsWithChar ('.'))
        return "a leading dot makes a hidden file the browser cannot show.";

    if (name.startsWithChar ('~'))
        return "names cannot start with ~ (it reads as a folder path).";

    if (isTempFileName (name))
        return "names cannot end with _temp and a hex number (a save uses that form).";

    if (name.endsWithChar ('.'))
        return "names cannot end with a dot.";

    // Windows also reserves these names with anything after a dot, so the part before the first
    // dot is tested by itself: "con.wide" is refused because of CON.
    if (isReservedDeviceName (text::asciiUpperCase (name))
        || isReservedDeviceName (text::asciiUpperCase (text::trimmed (name.upToFirstOccurrenceOf (".", false, false)))))
        return "that name is reserved on Windows.";

    return {};
}

bool isTempFileName (const juce::String& name)
{
    // Only the last mark counts, and it needs text before it and 1 to 8 lower-case hex digits
    // after it, as toHexString writes them. "Pad_temp1f" matches; "Pad_tempo" and "_temp1f" do
    // not.
    const int markAt = name.lastIndexOf (tempMark);
    if (markAt < 1)
        return false;

    const auto rest = name.substring (markAt + tempMark.length());
    if (rest.isEmpty() || rest.length() > maxTempDigits)
        return false;

    return rest.containsOnly ("0123456789abcdef");
}

juce::String validateTag (const juce::String& rawTag)
{
    const auto tag = text::trimmed (rawTag);

    if (tag.isEmpty())
        return "a tag cannot be empty.";

    if (tag.containsChar (','))
        return "a tag cannot contain a comma - the comma is what separates one tag from the next.";

    if (holdsControlCharacter (tag))
        return "a tag cannot contain control characters.";

    if (tag.startsWithChar ('#'))
        return "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
               "so a tag that started with one could never be searched for.";

    // Counted in characters, while names are counted in bytes. A tag of 26 characters is reported
    // as 2 characters too long.
    if (const int n = tag.length(); n > maxTagCharacters)
        return "that tag is " + juce::String (n - maxTagCharacters) + " " + plural (n - maxTagCharacters, "character")
               + " too long (the limit is " + juce::String (maxTagCharacters) + ").";

    return {};
}

juce::String validateTags (const juce::String& textOfTags)
{
    // Splitting drops empty pieces, so an empty text or a doubled comma is accepted here.
    const auto tags = splitTags (textOfTags);

    if (tags.size() > maxTagsPerPreset)
        return "that is " + juce::String (tags.size()) + " tags; the limit is " + juce::String (maxTagsPerPreset) + ".";

    for (int i = 0; i < tags.size(); ++i)
    {
        if (auto message = validateTag (tags[i]); message.isNotEmpty())
            return message;

        for (int j = 0; j < i; ++j)
            if (tags[i].equalsIgnoreCase (tags[j]))
                return "\"" + tags[i] + "\" and \"" + tags[j] + "\" are the same tag (case does not make two). Remove one.";
    }

    return {};
}

juce::StringArray splitTags (const juce::String& textOfTags)
{
    juce::StringArray tags;
    auto start = textOfTags.getCharPointer();

    for (auto p = start;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        // The closing null is handled like a comma, so the last piece goes through the same
        // branch. The piece runs from start up to the separator, not including it: "warm,, pad"
        // gives "warm" and "pad".
        if (c == ',' || c == 0)
        {
            if (auto piece = text::trimmed (juce::String (start, here)); piece.isNotEmpty())
                tags.add (piece);
            if (c == 0)
                break;
            start = p;
        }
    }

    return tags;
}

juce::String joinTags (const juce::StringArray& tags)
{
    // Splitting the joined text again trims each tag and drops empty ones, and a tag that holds a
    // comma becomes two.
    return splitTags (tags.joinIntoString (",")).joinIntoString (", ");
}

juce::String sanitiseNote (const juce::String& note)
{
    juce::String kept;
    kept.preallocateBytes (note.getNumBytesAsUTF8() + 1);

    for (auto p = note.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Besides control codes this drops marks that change the text direction and the byte order
        // mark. A dropped character leaves no space behind, so a line break between two words
        // joins them.
        const bool invisible = c < 32 || (c >= 127 && c <= 159) || c == 0x061c || c == 0x200e || c == 0x200f
                               || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
        if (! invisible)
            kept += c;
    }

    // Trimming follows the filter because a removed character can leave a space at either end; the
    // byte limit comes last as it applies to what is stored.
    return text::cutToUtf8Bytes (text::trimmed (kept), maxNoteBytes);
}

juce::String describeNoteOverflow (const juce::String& note)
{
    const int n = text::trimmed (note).length();
    if (n <= noteStripCharacters)
        return {};

    const int over = n - noteStripCharacters;
    return "description is " + juce::String (over) + " " + plural (over, "character") + " over; the strip shows "
           + juce::String (noteStripCharacters) + ".";
}

juce::String modeName (int mode)
{
    switch (mode)
    {
        case 1: return "MID";
        case 2: return "SIDE";
        case 3: return "L";
        case 4: return "R";
        default: return "NONE";
    }
}

juce::String normaliseModeLine (const juce::String& note, bool add, int mode)
{
    auto t = text::trimmed (note);

    // Each removal starts the search again, so stacked marks all go: "Saved in MID mode. Saved in
    // L mode. Warm" ends as "Warm". The text gets shorter each time, so the loop ends.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (const auto& role : recognisedModeNames())
        {
            if (const auto mark = modeLineMark (role); t.startsWith (mark))
            {
                t = text::trimmed (t.substring (mark.length()));
                removed = true;
                break;
            }
        }
    }

    if (add && mode != 0)
    {
        const auto mark = modeLineMark (modeName (mode));
        return t.isNotEmpty() ? mark + " " + t : mark;
    }

    return t;
}

const juce::StringArray& modeSuffixes()
{
    static const juce::StringArray suffixes = []
    {
        juce::StringArray marks;
        for (const auto& role : recognisedModeNames())
            marks.add (" " + emDash + " " + role);
        return marks;
    }();
    return suffixes;
}

juce::String normaliseModeSuffix (const juce::String& name, bool add, int mode)
{
    // Only the end is trimmed at first: the marks begin with a space, and a name that is nothing
    // but a mark would no longer match once that space was gone.
    auto t = text::trimmedEnd (name);

    for (bool removed = true; removed;)
    {
        removed = false;
        for (const auto& mark : modeSuffixes())
        {
            if (t.endsWith (mark))
            {
                t = text::trimmedEnd (t.dropLastCharacters (mark.length()));
                removed = true;
                break;
            }
        }
    }

    t = text::trimmed (t);

    // An empty name stays empty, while an empty description does get its mark. The suffix adds
    // bytes, so a length check belongs on the result, not on the input.
    if (add && mode != 0 && t.isNotEmpty())
        return t + " " + emDash + " " + modeName (mode);

    return t;
}

} // namespace k4748p
