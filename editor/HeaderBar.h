#pragma once

#include "PhosphorTheme.h"
#include "SliderLAF.h"
#include "widgets/FineTuneSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip across the top of the first engine's page: title, channel layout, display
// brightness, the GREEN | AMBER switch, KEY LINK and the menu button. It owns no settings:
// clicks and slider moves go out through hooks, the editor pushes back what it shows.
// Every size follows the bar's height H through the unit (H - 12) / 22. Message thread only.
class HeaderBar : public juce::Component, public PhosphorTheme::Listener
{
public:
    HeaderBar (PhosphorTheme& theme,
               std::function<void (PhosphorThemeType)> onThemeSelected,
               std::function<void (float)> onIntensityChanged);
    ~HeaderBar() override;

    std::function<void (const juce::String&)> onHoverHelp;
    std::function<void()> onMenuClicked;
    std::function<void()> onKeyLinkClicked;

    /** Whether the menu button is drawn and clickable; the owner repaints after changing it. */
    bool menuShown = true;

    /** Repaints the KEY LINK button only on a change, or on every call while it breathes. */
    void setKeyLinkState (bool on, int count, bool mismatch, bool pooling);
    void setChannelText (const juce::String& text);
    const juce::String& getChannelText() const noexcept { return channelText; }
    /** Moves the brightness slider without calling onIntensityChanged. */
    void setIntensity (float value);

    juce::Rectangle<int> getSlotArea() const;
    juce::Rectangle<int> keyLinkArea() const;
    juce::Rectangle<int> menuArea() const;
    juce::Rectangle<int> sliderArea() const;

    /** The help line for the element under a point in bar coordinates ("" for none). */
    juce::String helpLineAt (juce::Point<int> position) const;

    juce::Slider& getBrightnessSlider() noexcept { return brightnessSlider; }
    bool isBreathing() const noexcept { return keyLinkOn && pooling && ! rateMismatch; }

    /** (H - 12) x n / 22, rounded to the nearest integer. */
    static int scaled (int height, int n) noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    int r (int n) const noexcept { return scaled (getHeight(), n); }
    juce::String keyLinkHelp() const;
    void repaintKeyLink();
    void setKeyLinkHovered (bool hovered);
    void paintSun (juce::Graphics&) const;
    void paintThemeSwitch (juce::Graphics&, const juce::Font& small) const;
    void paintKeyLink (juce::Graphics&, const juce::Font& small) const;
    void paintMenuButton (juce::Graphics&) const;

    bool keyLinkOn = false;
    int linkedCount = 0;
    bool rateMismatch = false;
    bool pooling = false;
    bool keyLinkHovered = false;
    PhosphorTheme* theme;
    LAFs::SliderLAF sliderLook;
    FineTuneSlider brightnessSlider;
    std::function<void (PhosphorThemeType)> onThemeSelected;
    std::function<void (float)> onIntensityChanged;
    juce::String channelText{"STEREO"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
