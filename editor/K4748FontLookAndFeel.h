#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Supplies the embedded typefaces to every font that is resolved by name. One per process,
// installed as JUCE's default look-and-feel while any window holds it (SharedFontLookAndFeel).
//
// A bold or italic variant of a font built on a memory face loses that face and is looked up
// again by family name; memory faces are not in the system's font list, so this look-and-feel
// maps the embedded family names back to the embedded faces (there is no synthetic bold).
// JUCE keeps laid-out text by font name, style and height, whatever face it resolved to: hold
// the shared instance before anything paints, or text drawn meanwhile keeps the fallback's spacing.
class K4748FontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    K4748FontLookAndFeel();
    ~K4748FontLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** Makes this JUCE's default look-and-feel until it is destroyed. */
    void installAsDefault();

    static constexpr const char* monoFamily = "VT323";
    static constexpr const char* techFamily = "Share Tech Mono";
    static constexpr const char* italicFamily = "Inter";

private:
    juce::Typeface::Ptr monoFace;
    juce::Typeface::Ptr italicFace;
    juce::Typeface::Ptr techFace;
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (K4748FontLookAndFeel)
};

// A window's hold on the process's font look-and-feel. The first holder creates it and makes
// it JUCE's default; when the last one lets go, it stops being the default and the resolved
// typefaces are forgotten before it is destroyed, so a window opened later, or a module loaded
// again, never reaches a destroyed look-and-feel. Message thread only.
class SharedFontLookAndFeel
{
public:
    SharedFontLookAndFeel();
    ~SharedFontLookAndFeel() = default;

    K4748FontLookAndFeel& get() noexcept { return *lookAndFeel; }

private:
    juce::SharedResourcePointer<K4748FontLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (SharedFontLookAndFeel)
};
