/*
 * Gives an XML tree and a plain map of parameter values the same get, set and has. The tree is
 * searched on each call and keeps its numbers as attributes, while the map keeps floats. Both
 * classes hold only a reference, so the tree or map must outlive them.
 */
#include "store/ValueRecord.h"

#include "processor/Identifiers.h"

#include <cmath>
#include <limits>

namespace k4748p
{
namespace
{
bool readFiniteValue (const juce::XmlElement& param, double& result)
{
    if (! param.hasAttribute (ids::valueAttribute))
        return false;

    result = param.getDoubleAttribute (ids::valueAttribute);
    // result may hold a non-finite number when this returns false, so callers use it only on true.
    return std::isfinite (result);
}
} // namespace

bool narrowToFiniteFloat (double value, float& result) noexcept
{
    // Out-of-range conversion is undefined behaviour in C++: refuse it before casting.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return false;

    result = (float) value;
    return true;
}

juce::XmlElement* SessionValues::findParam (const char* id) const
{
    const auto wanted = juce::String::fromUTF8 (id);
    // The tag matches in any letter case, the id only exactly. Among duplicates the first child
    // wins, for reading and writing alike.
    for (auto* child : state.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::parameterElement) && child->getStringAttribute (ids::idAttribute) == wanted)
            return child;
    return nullptr;
}

double SessionValues::get (const char* id, double fallback) const
{
    double value = 0.0;
    if (auto* param = findParam (id); param != nullptr && readFiniteValue (*param, value))
        return value;
    return fallback;
}

void SessionValues::set (const char* id, double value)
{
    if (! std::isfinite (value))
        return;

    auto* param = findParam (id);
    // An element with the id but no usable value is found here and filled in, so no second one is
    // added.
    if (param == nullptr)
    {
        param = state.createNewChildElement (ids::parameterElement);
        param->setAttribute (ids::idAttribute, juce::String::fromUTF8 (id));
    }
    param->setAttribute (ids::valueAttribute, value);
}

bool SessionValues::has (const char* id) const
{
    double value = 0.0;
    auto* param = findParam (id);
    return param != nullptr && readFiniteValue (*param, value);
}

double PresetValues::get (const char* id, double fallback) const
{
    if (auto it = values.find (juce::String::fromUTF8 (id)); it != values.end())
        return (double) it->second;
    return fallback;
}

void PresetValues::set (const char* id, double value)
{
    // The map entry is touched only after the narrowing succeeds, so 1e300 neither creates an
    // entry nor changes one.
    float stored = 0.0f;
    if (narrowToFiniteFloat (value, stored))
        values[juce::String::fromUTF8 (id)] = stored;
}

bool PresetValues::has (const char* id) const
{
    return values.find (juce::String::fromUTF8 (id)) != values.end();
}

} // namespace k4748p
