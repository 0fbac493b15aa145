#pragma once

#include "browser/EdgeButtonLAF.h"
#include "browser/PanelKeyButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's inline confirmation: a message with OK and CANCEL.
class BrowserWarningPanel : public juce::Component
{
public:
    BrowserWarningPanel();
    ~BrowserWarningPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void broughtToFront() override;

    /** Width / 576: every length of the panel scales with it. */
    double scale() const noexcept { return (double) getWidth() / 576.0; }
    /** A design length at this size, rounded to the nearest pixel (ties to even). */
    int R (double designLength) const noexcept;
    /** Where the question is drawn, above the buttons. */
    juce::Rectangle<int> messageArea() const;
    static constexpr int maxMessageLines = 4;

    EdgeButtonLookAndFeel cancelLookAndFeel{false};
    EdgeButtonLookAndFeel okLookAndFeel{true};
    PanelKeyButton<juce::TextButton> okButton{"OK"};
    PanelKeyButton<juce::TextButton> cancelButton{"CANCEL"};
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    juce::String message;
    std::function<void (bool visible)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserWarningPanel)
};
