#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The list class of both browser lists: the browser's key map sees every key first, and a
// selection moved by the list's own keys is reported.
class BrowserListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;

    bool keyPressed (const juce::KeyPress& key) override;

    std::function<bool (const juce::KeyPress&)> onKey;
    std::function<void (int row)> onKeyboardRowChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserListBox)
};
