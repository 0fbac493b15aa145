#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The one-line help at the foot of the first engine's half: cross-fades between texts and uses
// one font height at which every help text fits its width in two lines. Clicks pass through it.
class TooltipStrip : public juce::Component, public PhosphorTheme::Listener, public juce::MultiTimer
{
public:
    explicit TooltipStrip (PhosphorTheme& theme);
    ~TooltipStrip() override;

    /** A theme change altered the fitted font height: the owner lays the window out again. */
    std::function<void()> onFitChanged;

    /** Shows the text at once when the line is empty; otherwise fades the current one out first. */
    void setText (const juce::String& newText);

    /** Empty, steady and at full level at once. */
    void clearNow();

    /** Whether the text, wrapped at the text area's width, stays inside the text area. */
    bool fits (const juce::String& candidate) const;

    /** The strip height at which every help text fits at the current font. */
    int requiredHeight();

    /** The theme's face at the fitted height; the theme's font scale is not applied. */
    juce::Font getFont() const;

    const juce::String& getShownText() const noexcept { return text; }
    const juce::String& getPendingText() const noexcept { return pendingText; }
    float getLevel() const noexcept { return level; }
    bool isFadingOut() const noexcept { return fadingOut; }
    float getFontHeight() const noexcept { return fontHeight; }

    /** The text's alpha at a fade level: a smoothstep of the level, rounded half to even. */
    static juce::uint8 fadedAlpha (float fadeLevel, juce::uint8 alpha) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void themeChanged() override;
    void timerCallback (int timerId) override;

private:
    juce::Rectangle<float> textArea (int w, int h) const noexcept;
    void fitFont();

    PhosphorTheme* theme;
    juce::String text, pendingText;
    float level = 1.0f;
    bool fadingOut = false;
    juce::StringArray allTexts;
    float fontHeight = 10.0f;
    int baseHeight = 22;
    int fittedWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipStrip)
};
