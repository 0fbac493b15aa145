#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's search field: the browser's key map sees every key first.
class SearchEditor : public juce::TextEditor
{
public:
    SearchEditor() = default;

    bool keyPressed (const juce::KeyPress& key) override;

    std::function<bool (const juce::KeyPress&)> onKey;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};
