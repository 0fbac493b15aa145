#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button of the inline panels: Space clicks it (a disabled one swallows Space); every other
// key goes on to the parent, so Return, Escape and Tab reach the browser.
template <typename ButtonType> class PanelKeyButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() != juce::KeyPress::spaceKey)
            return false;

        bool enabled = true;
        for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
            enabled = enabled && c->isEnabled();
        if (enabled)
            this->triggerClick();
        return true;
    }
};
