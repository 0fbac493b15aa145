/*
 * Compares and rewrites paths purely as text, without asking the disk. The other functions build
 * on samePath and relativeInside, which ignore case and one trailing separator on the folder.
 */
#include "processor/session/PresetPaths.h"

namespace presetpaths
{
namespace
{
juce::String withoutTrailingSeparator (const juce::String& path)
{
    // The root "/" keeps its one separator.
    if (path.length() > 1 && path.endsWithChar ('/'))
        return path.dropLastCharacters (1);
    return path;
}
} // namespace

bool samePath (const juce::String& path, const juce::String& folder)
{
    return path.isNotEmpty() && withoutTrailingSeparator (path).equalsIgnoreCase (withoutTrailingSeparator (folder));
}

juce::String relativeInside (const juce::String& path, const juce::String& folder)
{
    const auto base = withoutTrailingSeparator (folder);
    if (path.isEmpty() || base.isEmpty())
        return {};

    // The separator ends the prefix at a whole folder name: "/p/Bass2/x" is not inside "/p/Bass".
    // The root already ends in one.
    const auto prefix = base.endsWithChar ('/') ? base : base + "/";
    if (path.length() <= prefix.length() || ! path.startsWithIgnoreCase (prefix))
        return {};

    return path.substring (prefix.length());
}

bool isAtOrInside (const juce::String& path, const juce::String& folder)
{
    return samePath (path, folder) || relativeInside (path, folder).isNotEmpty();
}

juce::String repoint (const juce::String& path, const juce::String& from, const juce::String& to)
{
    if (path.isEmpty())
        return path;
    if (samePath (path, from))
        return to;

    const auto relative = relativeInside (path, from);
    if (relative.isEmpty())
        return path;

    // With from "/p/a" and to "/p/b/", "/p/a/x" becomes "/p/b/x"; dropping the separator first
    // avoids a double one.
    return withoutTrailingSeparator (to) + "/" + relative;
}

} // namespace presetpaths
