#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class NVBankBrowser;

// A transparent layer over the editor, directly behind the open browser: a click outside the
// browser closes it, and for 400 ms afterwards no click reaches the control underneath.
class BrowserOutsideCatcher : public juce::Component, private juce::Timer
{
public:
    static constexpr std::uint32_t keepMs = 400;

    explicit BrowserOutsideCatcher (NVBankBrowser& browser);

    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;

    /** The end of the keep time; public so tests can run it without waiting. */
    void timerCallback() override;

    NVBankBrowser* const owner;
    std::uint32_t keepUntil = 0; // 0 = none

private:
    friend class NVBankBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserOutsideCatcher)
};
