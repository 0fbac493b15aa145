/*
 * Decides which channel sets the plug-in takes and what they are called. A set is reduced to a
 * sorted list of channel types and compared with a fixed table whose rows are sorted the same way,
 * so channel order does not matter. The 16-channel set is not in the table and is recognised by
 * its size and an LFE channel alone. Acceptance needs one of these two matches, and naming falls
 * back to channel counts when neither fits.
 */
#include "processor/ChannelLayouts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace channellayouts
{
namespace
{
using CT = juce::AudioChannelSet::ChannelType;

struct Row
{
    const char* name;
    std::vector<CT> types;
};

// Takes base by value, so s51 and s71 stay unchanged and can serve several rows.
std::vector<CT> with (std::vector<CT> base, std::initializer_list<CT> extra)
{
    base.insert (base.end(), extra);
    return base;
}

// Built once on first use and kept from then on. Row positions are handed out as indices, so
// reordering the table changes what findNamedRow and rowName mean to their callers.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = []
    {
        const std::vector<CT> s51 { CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround };
        const std::vector<CT> s71 { CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide,
                                    CT::leftSurroundRear, CT::rightSurroundRear };
        const std::initializer_list<CT> topSide { CT::topSideLeft, CT::topSideRight };
        const std::initializer_list<CT> topFour { CT::topFrontLeft, CT::topFrontRight, CT::topRearLeft, CT::topRearRight };

        std::vector<Row> r;
        r.push_back ({ "MONO", { CT::centre } });
        r.push_back ({ "STEREO", { CT::left, CT::right } });
        r.push_back ({ "LCR", { CT::left, CT::right, CT::centre } });
        r.push_back ({ "QUAD", { CT::left, CT::right, CT::leftSurround, CT::rightSurround } });
        r.push_back ({ "5.1", s51 });
        r.push_back ({ "7.1", s71 });
        r.push_back ({ "5.1.2", with (s51, topSide) });
        r.push_back ({ "5.1.4", with (s51, topFour) });
        r.push_back ({ "7.1.2", with (s71, topSide) });
        r.push_back ({ "7.1.4", with (s71, topFour) });

        for (auto& row : r)
            std::sort (row.types.begin(), row.types.end());
        return r;
    }();
    return table;
}

std::vector<CT> sortedTypes (const juce::AudioChannelSet& set)
{
    std::vector<CT> types;
    for (int i = 0; i < set.size(); ++i)
        types.push_back (set.getTypeOfChannel (i));
    std::sort (types.begin(), types.end());
    return types;
}
} // namespace

int findNamedRow (const juce::AudioChannelSet& set)
{
    if (set.size() == 0)
        return -1;

    const auto types = sortedTypes (set);
    const auto& table = rows();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].types == types)
            return (int) i;
    return -1;
}

juce::String rowName (int row)
{
    const auto& table = rows();
    // Turns the -1 of findNamedRow, or an index past the end, into an empty string.
    return juce::isPositiveAndBelow (row, (int) table.size()) ? juce::String (table[(size_t) row].name) : juce::String();
}

bool isImmersiveSet (const juce::AudioChannelSet& set)
{
    return set.size() == immersiveChannelCount && set.getChannelIndexForType (CT::LFE) >= 0;
}

bool isAcceptedSet (const juce::AudioChannelSet& set)
{
    return findNamedRow (set) >= 0 || isImmersiveSet (set);
}

bool isAcceptedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // Two sets of equal size but different channel types are refused as well.
    if (input.size() == 0 || output.size() == 0 || input != output)
        return false;
    return isAcceptedSet (input);
}

juce::String layoutName (const juce::AudioChannelSet& set, int lfeChannelsInRoleMap)
{
    if (set.size() == 0)
        return "-";

    if (const int row = findNamedRow (set); row >= 0)
        return rowName (row);

    if (isImmersiveSet (set))
        return "9.1.6";

    const int n = set.size();
    const int l = lfeChannelsInRoleMap;
    // Ten channels with one LFE give "9.1 (10ch)". The LFE count comes from the caller and is not
    // checked against the set.
    return juce::String (n - l) + "." + juce::String (l) + " (" + juce::String (n) + "ch)";
}

} // namespace channellayouts
