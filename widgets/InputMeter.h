#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// Two input peak bars with holds on a linear dB scale (-60 at the bottom, 0 at the top).
// The editor feeds it through onUpdate; a click on a bar resets that bar's hold.
class InputMeter : public juce::Component, public juce::Timer, public PhosphorTheme::Listener
{
public:
    explicit InputMeter (PhosphorTheme& theme);
    ~InputMeter() override;

    /** false = the left bar. */
    std::function<void (bool right)> onPeakReset;
    std::function<void (const juce::String&)> onHoverHelp;
    /** Pull hook, first thing of every tick. */
    std::function<void (InputMeter&)> onUpdate;

    void setLevels (float left, float right) noexcept;
    void setHolds (float left, float right) noexcept;
    float getLevelLeft() const noexcept { return levelLeft; }
    float getLevelRight() const noexcept { return levelRight; }
    float getHoldLeft() const noexcept { return holdLeft; }
    float getHoldRight() const noexcept { return holdRight; }

    /** The hold text: "−140.0" at or below -139.95, a U+2212 minus below 0, else one decimal. */
    static juce::String holdText (float hold);
    /** Filled share of the bar; non-finite levels are empty. */
    static float fillProportion (float level) noexcept;

    /** 0 for the left bar, 1 for the right one, -1 between or beside them (any height). */
    static int barAt (float x) noexcept;

    static constexpr int leftBarX = 16;
    static constexpr int rightBarX = 55;
    static constexpr int barWidth = 12;
    static constexpr int tickMs = 33;
    static constexpr double flashMs = 100.0;

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void themeChanged() override { repaint(); }

private:
    void paintBar (juce::Graphics&, int x, float level, float hold, const juce::String& label, double flashUntil, double now);

    PhosphorTheme& theme;
    float levelLeft = -140.0f, levelRight = -140.0f;
    float holdLeft = -140.0f, holdRight = -140.0f;
    double flashUntilLeft = 0.0, flashUntilRight = 0.0;
    std::array<float, 4> lastValues;
    bool wasFlashing = false;
    int hoverBar = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeter)
};
