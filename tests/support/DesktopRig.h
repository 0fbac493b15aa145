#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Puts a component in a window of its own on the X display and feeds it mouse and key events
// through the window's peer, the path real X input takes. Needs a display (Xvfb).
class DesktopRig
{
public:
    static bool displayAvailable() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    DesktopRig (juce::Component& c, juce::Rectangle<int> bounds) : component (c)
    {
        component.setBounds (bounds);
        component.addToDesktop (0);
        component.setVisible (true);
        pumpUntil ([this] { return component.isShowing(); });
    }

    ~DesktopRig()
    {
        moveTo ({-50, -50});
        component.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const { return *component.getPeer(); }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    template <typename Condition> static bool pumpUntil (Condition done, int timeoutMs = 2000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 10)
        {
            if (done())
                return true;
            pump (10);
        }
        return done();
    }

    /** Positions are in the rig component's coordinates. */
    void moveTo (juce::Point<int> p) { send (p, {}); }
    void press (juce::Point<int> p, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier) { send (p, buttons); }
    void release (juce::Point<int> p) { send (p, {}); }
    void click (juce::Point<int> p)
    {
        moveTo (p);
        press (p);
        release (p);
        // Clicks far apart in time: never read as a double click.
        time += 2000;
    }
    void doubleClick (juce::Point<int> p)
    {
        moveTo (p);
        press (p);
        release (p);
        press (p);
        release (p);
        time += 2000;
    }
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        moveTo (from);
        press (from);
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * i / steps, juce::ModifierKeys::leftButtonModifier);
        release (to);
        time += 2000;
    }

    bool key (const juce::KeyPress& k) { return peer().handleKeyPress (k); }

private:
    void send (juce::Point<int> p, juce::ModifierKeys mods)
    {
        time += 20;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 p.toFloat(),
                                 mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 time);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};
