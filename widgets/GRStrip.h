#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The gain-reduction strip: six seconds of history pulled one sample per 33 ms tick, the
// sustained reduction as an area with the fast peaks as spikes, a stepped depth and click
// markers that pin a value to a moment until it scrolls out. The processor and the editor
// exchange its samples.
class GRStrip : public juce::Component, public juce::Timer, public PhosphorTheme::Listener
{
public:
    /** Both in dB, 0 or negative; the fast value includes the limiter's held peak. */
    struct GRSample
    {
        float sustained = 0.0f;
        float fast = 0.0f;
    };

    struct Marker
    {
        int column = 0; // history column under the click, 0 = oldest
        int age = 0;    // ticks since the click
        float value = 0.0f;
        int y = 0;
    };

    /** The displayable depths in dB, shallowest first. */
    static constexpr std::array<int, 4> maxRangeSteps{-4, -6, -8, -12};
    static constexpr int historySize = 180;
    static constexpr int maxMarkers = 16;
    static constexpr int tickMs = 33;

    explicit GRStrip (PhosphorTheme& theme);
    ~GRStrip() override;

    std::function<void (const juce::String&)> onHoverHelp;
    /** The new depth in dB after a range button click. */
    std::function<void (int)> onMaxRangeChanged;
    /** Pull hook, once per tick; empty gives (0, 0). */
    std::function<GRSample()> getSample;

    /** Shows the step nearest to dB (a tie goes to the shallower one); never calls onMaxRangeChanged. */
    void setMaxRange (int dB);
    int getRangeIndex() const noexcept { return rangeIndex; }
    int getMaxRange() const noexcept { return maxRangeSteps[(size_t)rangeIndex]; }
    const std::vector<Marker>& getMarkers() const noexcept { return markers; }
    /** Column i of the history, 0 = oldest. */
    GRSample sampleAt (int column) const noexcept;

    /** Where each visible marker's value label goes, in marker order, after stacking. */
    struct MarkerLabel
    {
        float x = 0.0f; // the marker line
        juce::Rectangle<float> box;
        juce::String text;
    };
    std::vector<MarkerLabel> markerLabels() const;

    /** y of a gain value in a strip of this height at a depth; non-finite values sit at 0 dB. */
    static float yFor (float value, int depthDb, int height) noexcept;
    static int nearestStep (int dB) noexcept;

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void themeChanged() override { repaint(); }

    juce::Rectangle<float> minusBox() const noexcept { return {(float)getWidth() - 124.0f, 5.5f, 14.0f, 14.0f}; }
    juce::Rectangle<float> plusBox() const noexcept { return {(float)getWidth() - 74.0f, 5.5f, 14.0f, 14.0f}; }

private:
    float columnX (int column) const noexcept;
    float yOf (float value) const noexcept { return yFor (value, getMaxRange(), getHeight()); }
    void paintHeader (juce::Graphics&);
    void paintRangeButton (juce::Graphics&, juce::Rectangle<float> box, const juce::String& sign, bool enabled, bool hovered);
    void paintGrid (juce::Graphics&);
    void paintHistory (juce::Graphics&);
    void paintMarkers (juce::Graphics&);
    void addMarker (int x, int y);
    void stepRange (int delta);

    PhosphorTheme& theme;
    std::array<GRSample, historySize> history{};
    int writeIndex = 0;
    GRSample lastSample;
    int unchangedTicks = historySize + 1;
    std::vector<Marker> markers;
    int rangeIndex = 0;
    int hoverButton = 0; // 0 none, 1 "−", 2 "+"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRStrip)
};
