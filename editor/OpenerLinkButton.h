#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A hyperlink that opens its https address through the platform opener, never through a shell.
class OpenerLinkButton : public juce::HyperlinkButton
{
public:
    OpenerLinkButton (const juce::String& linkText, const juce::String& webAddress);

    /** Called with the opener's message when the address could not be opened. */
    std::function<void (const juce::String&)> onOpenFailed;

    const juce::String& getWebAddress() const noexcept { return address; }

protected:
    void clicked() override;

private:
    // Both overloads, so neither hides the other (JUCE keeps this one private).
    void clicked (const juce::ModifierKeys&) override { clicked(); }

    juce::String address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenerLinkButton)
};
