/*
 * Builds and reads host-state blobs with plain byte operations and gives tests short calls to push
 * them through a processor. Text made by the document and element builders goes through the
 * framing step into a block, which is handed to the processor; in the other direction a saved
 * block is unframed and parsed into XML for inspection. The value readers then show what a restore
 * did to the live parameters. Everything here is stateless, so the calls can be mixed in any
 * order.
 */
#pragma once

#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

// Host-state blobs built and read by hand, so the processor's own encoder and
// decoder are never the judge of themselves.
namespace statetest
{
inline juce::MemoryBlock frame (const std::string& xmlText)
{
    // Layout: four marker bytes, the text length as four bytes with the lowest first, the text,
    // then one zero byte. A 300-byte text has length bytes 44, 1, 0, 0 and gives a block of 309
    // bytes.
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto n = (std::uint32_t) xmlText.size();
    const unsigned char length[4] = { (unsigned char) n, (unsigned char) (n >> 8), (unsigned char) (n >> 16), (unsigned char) (n >> 24) };
    block.append (length, 4);
    block.append (xmlText.data(), xmlText.size());
    // The literal is empty, so the one byte copied is its terminating zero; the stored length does
    // not count it.
    block.append ("", 1);
    return block;
}

/** The framing checked byte by byte, then the text parsed. Null with a failure on any deviation. */
inline std::unique_ptr<juce::XmlElement> unframe (const juce::MemoryBlock& block)
{
    // Nine bytes is the smallest frame, with empty text. Testing the size first keeps the reads of
    // the marker, the length and the last byte inside the block.
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    if (block.getSize() < 9 || std::string ((const char*) bytes, 4) != "VC2!")
    {
        ADD_FAILURE() << "no binary XML framing";
        return nullptr;
    }

    // Each byte is widened before its shift, so the top byte cannot run into a sign bit. The sum
    // with 9 is done in size_t and cannot wrap at 32 bits.
    const std::uint32_t n = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24;
    EXPECT_EQ ((size_t) n + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    if ((size_t) n + 9 != block.getSize())
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) n));
}

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/** A state document: root attributes and children given as XML text. */
inline std::string stateText (const std::string& rootAttributes, const std::string& children, const std::string& root = "K4748Tidewell")
{
    return declaration + "<" + root + " " + rootAttributes + ">" + children + "</" + root + ">";
}

// The id and value go in unescaped, so callers must pass text that is already valid inside an XML
// attribute.
inline std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

inline std::string extra (const std::string& id, const std::string& value)
{
    return "<EXTRA id=\"" + id + "\" value=\"" + value + "\"/>";
}

inline void restore (PluginProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline void restoreText (PluginProcessor& processor, const std::string& xmlText)
{
    restore (processor, frame (xmlText));
}

inline juce::MemoryBlock save (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline float plain (PluginProcessor& processor, const juce::String& id)
{
    auto& p = testsupport::parameter (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

/** Every parameter's normalised value, by id. */
inline std::map<juce::String, float> normalisedValues (PluginProcessor& processor)
{
    // Parameters that are not ranged carry no paramID and are left out of the map.
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->paramID] = ranged->getValue();
    return values;
}

inline std::string toStd (const juce::String& s)
{
    return s.toStdString();
}

} // namespace statetest
