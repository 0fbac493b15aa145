#pragma once

#include "PhosphorThemeType.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The display theme every widget draws with: colours by brightness level, fonts by nominal size.
// Nothing is cached: colour() and font() compute from the fields on every call, so a listener
// only has to repaint after themeChanged(). Message thread only.
class PhosphorTheme
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void themeChanged() = 0;
    };

    PhosphorTheme();
    ~PhosphorTheme() = default;

    /** Opaque colour at a brightness level (0.18 faint ... 0.85 fills; 0.95 is the fixed highlight). */
    juce::Colour colour (float level) const;

    /** The type's face at height size x 1.25 x (1.18 for amber and gold) x fontScale. */
    juce::Font font (float size) const;

    /** Share Tech Mono for green, VT323 otherwise. */
    juce::Typeface::Ptr typeface() const;

    juce::Colour backgroundColour() const noexcept { return juce::Colour (background); }
    PhosphorThemeType getType() const noexcept { return type; }
    float getIntensityOffset() const noexcept { return intensityOffset; }

    /** Notifies the listeners only when the type changes. */
    void setType (PhosphorThemeType newType);

    /** Clamped to -1..1; notifies the listeners only when the stored value changes. */
    void setIntensityOffset (float newOffset);

    /** dim, bright and background from the type's table; an unknown type keeps the current ones. */
    void applyTypeColours();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Multiplier on every font height; the owner writes it directly and nothing is notified. */
    float fontScale = 1.0f;

private:
    juce::Colour blendedColour (float level) const;
    static juce::Colour goldRampColour (float t);

    PhosphorThemeType type = PhosphorThemeType::amber;
    float intensityOffset = 0.0f;
    std::uint32_t dim = 0xFFFFA500;
    std::uint32_t bright = 0xFFFFC247;
    std::uint32_t background = 0xFF0A0500;
    juce::Typeface::Ptr primaryFace;
    juce::Typeface::Ptr secondaryFace;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PhosphorTheme)
};
