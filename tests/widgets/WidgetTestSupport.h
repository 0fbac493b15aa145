#pragma once

#include "editor/PhosphorLookAndFeel.h"
#include "editor/PhosphorTheme.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "support/ProcessorFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// What the widget tests share: themed parents, renders, mouse events, a gesture recorder over
// a real processor, and a window on the (Xvfb) desktop with a paint counter.
namespace widgettest
{
inline constexpr std::array<PhosphorThemeType, 3> allThemeTypes{
    PhosphorThemeType::amber, PhosphorThemeType::green, PhosphorThemeType::gold};

inline const char* themeName (PhosphorThemeType type)
{
    return type == PhosphorThemeType::green ? "green" : (type == PhosphorThemeType::gold ? "gold" : "amber");
}

/** A theme of one type and the editor's look-and-feel on a parent that holds the widget, as in the editor. */
struct ThemedParent
{
    explicit ThemedParent (PhosphorThemeType type = PhosphorThemeType::amber) : lookAndFeel (theme)
    {
        theme.setType (type);
        lookAndFeel.applyThemeColours();
        parent.setLookAndFeel (&lookAndFeel);
    }

    ~ThemedParent()
    {
        parent.removeAllChildren();
        parent.setLookAndFeel (nullptr);
    }

    /** Adds the widget at bounds and grows the parent to hold it. */
    void hold (juce::Component& widget, juce::Rectangle<int> bounds)
    {
        parent.setSize (juce::jmax (parent.getWidth(), bounds.getRight()), juce::jmax (parent.getHeight(), bounds.getBottom()));
        parent.addAndMakeVisible (widget);
        widget.setBounds (bounds);
    }

    PhosphorTheme theme;
    PhosphorLookAndFeel lookAndFeel;
    juce::Component parent;
};

/** The component and its children painted into a transparent image at a pixel scale. */
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float)component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float)component.getHeight() * scale)),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** A paint function into a transparent image. */
inline juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint, float scale = 1.0f)
{
    juce::Image image (
        juce::Image::ARGB, juce::roundToInt ((float)width * scale), juce::roundToInt ((float)height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    auto count = 0;
    area = area.getIntersection (image.getBounds());
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
                ++count;
    return count;
}

inline int litPixels (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha = 64)
{
    return countPixels (image, area, [minimumAlpha] (juce::Colour c) { return c.getAlpha() >= minimumAlpha; });
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (auto y = 0; y < a.getHeight(); ++y)
        for (auto x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

/** Pixels whose colour is within tolerance of colour in each channel (alpha included). */
inline int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    return countPixels (image,
                        area,
                        [colour, tolerance] (juce::Colour c)
                        {
                            return std::abs (c.getRed() - colour.getRed()) <= tolerance &&
                                   std::abs (c.getGreen() - colour.getGreen()) <= tolerance &&
                                   std::abs (c.getBlue() - colour.getBlue()) <= tolerance &&
                                   std::abs (c.getAlpha() - colour.getAlpha()) <= tolerance;
                        });
}

//==============================================================================
/** A mouse event on the desktop's main mouse source, as a component receives it. */
inline juce::MouseEvent mouseEvent (juce::Component& target,
                                    juce::Point<float> position,
                                    juce::ModifierKeys modifiers,
                                    int clicks = 1,
                                    juce::Point<float> downPosition = {},
                                    bool dragged = false)
{
    return testsupport::mouseEventFor (target, position, modifiers, juce::Time::getCurrentTime(), downPosition, dragged, clicks);
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

//==============================================================================
/** Records what a host sees of a real processor's parameters: gestures and values, in order. */
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        change,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit GestureRecorder (PluginProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureRecorder() override { processor.removeListener (this); }

    int count (Kind kind, const juce::String& id) const
    {
        const auto index = testsupport::parameter (processor, id).getParameterIndex();
        auto n = 0;
        for (const auto& event : events)
            if (event.kind == kind && event.index == index)
                ++n;
        return n;
    }

    /** True when every change of the parameter lies between a begin and its end. */
    bool changesInsideGestures (const juce::String& id) const
    {
        const auto index = testsupport::parameter (processor, id).getParameterIndex();
        auto open = false;
        for (const auto& event : events)
        {
            if (event.index != index)
                continue;
            if (event.kind == Kind::begin)
                open = true;
            else if (event.kind == Kind::end)
                open = false;
            else if (! open)
                return false;
        }
        return ! open;
    }

    std::vector<Event> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({Kind::change, index, value});
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Kind::begin, index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Kind::end, index, 0.0f});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    PluginProcessor& processor;
};

/** A parameter's plain value as the processor holds it. */
inline float plainValue (PluginProcessor& processor, const juce::String& id)
{
    auto& p = testsupport::parameter (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

//==============================================================================
/** Counts its paints; laid over a widget, it paints whenever the widget's area is repainted. */
class PaintCounter : public juce::Component
{
public:
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** A component shown in a desktop window under Xvfb, with real focus, keys and mouse dispatch. */
class DesktopWindow
{
public:
    /** Only tests named Focus... take the keyboard focus: the display has one, and they take turns with it. */
    DesktopWindow (juce::Component& c, juce::Rectangle<int> bounds, bool takeFocus = false) : content (c)
    {
        content.setBounds (bounds);
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
        content.toFront (takeFocus);
        pump (60);
    }

    ~DesktopWindow()
    {
        if (content.isOnDesktop())
            content.removeFromDesktop();
    }

    juce::ComponentPeer* peer() const { return content.getPeer(); }

    /** Runs the message loop for a while (async calls, timers, repaints). */
    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    /** Paints what is pending now. */
    void flushRepaints()
    {
        if (auto* p = peer())
            p->performAnyPendingRepaintsNow();
    }

    void key (const juce::KeyPress& press)
    {
        if (auto* p = peer())
            p->handleKeyPress (press);
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int)c, juce::ModifierKeys(), c));
    }

    /** Moves the mouse to a point of the window, as the window system reports it. */
    void moveMouse (juce::Point<float> position)
    {
        if (auto* p = peer())
            p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 position,
                                 juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
    }

    /** Paint counts after anything pending is painted. */
    int paintsAfterFlush (PaintCounter& counter)
    {
        pump (20);
        flushRepaints();
        return counter.paints;
    }

private:
    juce::Component& content;
};

inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace widgettest
