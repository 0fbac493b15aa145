#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace k4748p
{
//==============================================================================
/** A preset held as plain values: what a preset file holds, what the processor
    captures and applies, what the compare slots keep. Callers use the fields. */
struct ValueRecord
{
    juce::String name;
    juce::String note;
    juce::StringArray tags;
    int format = 1;
    bool hasMode = false;
    int mode = 0; // 0 none, 1 mid, 2 side, 3 left, 4 right
    std::map<juce::String, float> values;       // parameter id -> plain value
    std::map<juce::String, juce::String> extras; // preset extra key -> text
};

/** The value as a float when it is finite as a float: 1e300 is finite as a
    double but not once stored, so the check comes after the narrowing. */
bool narrowToFiniteFloat (double value, float& result) noexcept;

//==============================================================================
/** Value access for version-upgrade steps, over a record or a host-state tree. */
struct StoredValues
{
    virtual ~StoredValues() = default;
    virtual double get (const char* id, double fallback) const = 0;
    /** A value that is not finite once stored is ignored: nothing changes. */
    virtual void set (const char* id, double value) = 0;
    virtual bool has (const char* id) const = 0;
};

/** Over the PARAM children of a host-state tree. */
class SessionValues final : public StoredValues
{
public:
    explicit SessionValues (juce::XmlElement& tree) noexcept : state (tree) {}

    double get (const char* id, double fallback) const override;
    void set (const char* id, double value) override;
    bool has (const char* id) const override;

private:
    juce::XmlElement* findParam (const char* id) const;

    juce::XmlElement& state;
};

/** Over the values map of a record; values are stored as float. */
class PresetValues final : public StoredValues
{
public:
    explicit PresetValues (std::map<juce::String, float>& valueMap) noexcept : values (valueMap) {}

    double get (const char* id, double fallback) const override;
    void set (const char* id, double value) override;
    bool has (const char* id) const override;

private:
    std::map<juce::String, float>& values;
};

} // namespace k4748p
