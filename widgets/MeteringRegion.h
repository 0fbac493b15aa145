#pragma once

#include "GRStrip.h"
#include "InputMeter.h"
#include "LoudnessPanel.h"
#include "editor/PhosphorTheme.h"

#include <functional>

// The editor's metering band: input meter, gain-reduction strip and loudness panel, left to right.
// The strip absorbs width changes; the region only owns, lays out and backs the three.
class MeteringRegion : public juce::Component, public PhosphorTheme::Listener
{
public:
    explicit MeteringRegion (PhosphorTheme& theme);
    ~MeteringRegion() override;

    /** Each child gets a copy of the hook as its onHoverHelp. */
    void setHoverHelp (const std::function<void (const juce::String&)>& hook);

    struct Layout
    {
        juce::Rectangle<int> meter, strip, panel;
    };
    static Layout layoutFor (int width, int height) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override { repaint(); }

    PhosphorTheme& theme;
    InputMeter inputMeter;
    GRStrip grStrip;
    LoudnessPanel loudnessPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteringRegion)
};
