#include "processor/session/StateSizeLimit.h"

#include "processor/Identifiers.h"

#include <memory>
#include <vector>

namespace statesize
{
namespace
{
// A saved state must pass the restore's own size check. What this version reads always
// fits; what it carries for other versions goes, last first, once the whole would not.
constexpr int maxKeptValueChars = 32; // longer than anything this version writes into an entry

int singleLineBytes (const juce::XmlElement& element)
{
    return (int) element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
}

int attributeBytes (const juce::String& name, const juce::String& value)
{
    juce::XmlElement probe ("x");
    probe.setAttribute (name, value);
    return singleLineBytes (probe) - 4; // without "<x" and "/>"
}

bool isKnownRootAttribute (const juce::String& name)
{
    for (const auto* key : { &ids::loadedNameKey, &ids::loadedPathKey, &ids::loadedTimeKey, //
                             &ids::formatKey, &ids::versionCodeKey, &ids::editorWidthKey })
        if (name == *key)
            return true;
    return false;
}

bool isKnownExtraId (const juce::String& id)
{
    for (const auto* key : { &ids::linkStateKey, &ids::linkLagKey, &ids::meterRef51Key, //
                             &ids::grStripRangeKey, &ids::presetNameKey, &ids::editorWidthKey })
        if (id.equalsIgnoreCase (*key))
            return true;
    return false;
}

/** Whether this version reads the child: the first PARAM of each parameter, the first EXTRA
    of each entry it knows, the baseline. */
struct KnownChildren
{
    const juce::AudioProcessorValueTreeState& parameters;
    juce::StringArray seenParameters, seenExtras;

    bool operator() (const juce::XmlElement& child)
    {
        const auto tag = child.getTagName();
        const auto id = child.getStringAttribute (ids::idAttribute);
        if (tag == ids::parameterElement && parameters.getParameter (id) != nullptr && ! seenParameters.contains (id))
        {
            seenParameters.add (id);
            return true;
        }
        if (tag == ids::extraElement && isKnownExtraId (id) && ! seenExtras.contains (id, true))
        {
            seenExtras.add (id);
            return true;
        }
        return tag == ids::baselineElement;
    }
};

/** Drops unknown children, last first, until the excess is gone; returns what is left of it. */
int dropUnknownChildren (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters, int excess)
{
    // Taken off the front and put back at the front: linear however many children there are.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    while (auto* first = xml.getFirstChildElement())
    {
        xml.removeChildElement (first, false);
        children.emplace_back (first);
    }

    KnownChildren isKnown { parameters, {}, {} };
    std::vector<bool> known;
    for (const auto& child : children)
        known.push_back (isKnown (*child));

    for (size_t i = children.size(); i-- > 0 && excess > 0;)
    {
        if (! known[i])
        {
            excess -= singleLineBytes (*children[i]);
            children[i].reset();
        }
    }

    for (size_t i = children.size(); i-- > 0;)
        if (children[i] != nullptr)
            xml.prependChildElement (children[i].release());
    return excess;
}

int dropUnknownRootAttributes (juce::XmlElement& xml, int excess)
{
    for (int i = xml.getNumAttributes(); --i >= 0 && excess > 0;)
    {
        const auto name = xml.getAttributeName (i);
        if (isKnownRootAttribute (name))
            continue;
        excess -= attributeBytes (name, xml.getAttributeValue (i));
        xml.removeAttribute (name);
    }
    return excess;
}

/** Known entries reduced to their id and a value of sensible length: no restored state can
    make what is left of them large. */
void reduceToKnownShapes (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters)
{
    if (xml.getStringAttribute (ids::editorWidthKey).length() > maxKeptValueChars)
        xml.removeAttribute (ids::editorWidthKey);

    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() != ids::baselineElement)
        {
            for (int i = child->getNumAttributes(); --i >= 0;)
                if (const auto name = child->getAttributeName (i); name != ids::idAttribute && name != ids::valueAttribute)
                    child->removeAttribute (name);

            if (child->getStringAttribute (ids::valueAttribute).length() > maxKeptValueChars)
            {
                auto* p = parameters.getParameter (child->getStringAttribute (ids::idAttribute));
                if (p != nullptr && child->getTagName() == ids::parameterElement)
                    child->setAttribute (ids::valueAttribute, (double) p->convertFrom0to1 (p->getValue()));
                else
                    xml.removeChildElement (child, true);
            }
        }
        child = next;
    }
}
} // namespace

void encodeWithinLimit (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
    int excess = (int) destData.getSize() - maxStateBytes;
    if (excess <= 0)
        return;

    excess = dropUnknownChildren (xml, parameters, excess);
    excess = dropUnknownRootAttributes (xml, excess);
    if (excess > 0)
        reduceToKnownShapes (xml, parameters);

    juce::AudioProcessor::copyXmlToBinary (xml, destData);
    jassert ((int) destData.getSize() <= maxStateBytes);
}

} // namespace statesize
