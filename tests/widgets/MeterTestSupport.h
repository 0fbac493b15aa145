#pragma once

#include "WidgetTestSupport.h"
#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the meter widget tests share: a clock the test moves by hand, and a widget shown on the
// (Xvfb) desktop with paint counters laid over parts of it.
namespace metertest
{
/** The widgets' deadline clock, frozen until the test moves it. */
class ManualClock
{
public:
    ManualClock()
    {
        now() = 1.0e6;
        platform::setClockOverride (&read);
    }
    ~ManualClock() { platform::setClockOverride (nullptr); }

    void advance (double ms) { now() += ms; }
    void set (double ms) { now() = ms; }
    double time() const { return now(); }

private:
    static double& now()
    {
        static double value = 0.0;
        return value;
    }
    static double read() noexcept { return now(); }
};

/** A widget on the desktop with its timer stopped, so that only the test's ticks run. */
class ShownWidget
{
public:
    ShownWidget (juce::Component& w, juce::Timer& timer, juce::Rectangle<int> bounds, juce::LookAndFeel* lookAndFeel = nullptr)
        : widget (w)
    {
        timer.stopTimer();
        if (lookAndFeel != nullptr)
            window.setLookAndFeel (lookAndFeel);
        window.addAndMakeVisible (widget);
        widget.setBounds (bounds.withZeroOrigin());
        desktop = std::make_unique<widgettest::DesktopWindow> (window, bounds.withPosition (60, 60));
    }

    ~ShownWidget()
    {
        desktop.reset();
        for (auto* counter : counters)
            widget.removeChildComponent (counter);
        window.removeAllChildren();
        window.setLookAndFeel (nullptr);
    }

    /** A counter over part of the widget. */
    widgettest::PaintCounter& counterOver (juce::Rectangle<int> area)
    {
        auto* counter = owned.add (new widgettest::PaintCounter());
        widget.addAndMakeVisible (counter);
        counter->setBounds (area);
        counters.add (counter);
        return *counter;
    }

    /** Paints of counter caused by action alone. */
    int paintsFrom (widgettest::PaintCounter& counter, const std::function<void()>& action)
    {
        const auto before = desktop->paintsAfterFlush (counter);
        action();
        return desktop->paintsAfterFlush (counter) - before;
    }

    /** Paints of counter caused by action alone: what was pending is painted first, then the
        loop runs until the counter moves, or for waitMs when it does not. */
    int paintsNow (widgettest::PaintCounter& counter, const std::function<void()>& action, int waitMs = 80)
    {
        settle();
        const auto before = counter.paints;
        action();
        for (auto waited = 0; waited < waitMs && counter.paints == before; waited += 4)
        {
            widgettest::DesktopWindow::pump (4);
            desktop->flushRepaints();
        }
        return counter.paints - before;
    }

    /** Runs the loop until nothing more is painted. A loaded X server can deliver an expose late,
        so quiet means 40 ms without a paint. */
    void settle()
    {
        auto quiet = 0;
        while (quiet < 10)
        {
            const auto paints = totalPaints();
            widgettest::DesktopWindow::pump (4);
            desktop->flushRepaints();
            quiet = totalPaints() == paints ? quiet + 1 : 0;
        }
    }

    juce::Component window;
    juce::Component& widget;
    std::unique_ptr<widgettest::DesktopWindow> desktop;

private:
    int totalPaints() const
    {
        auto sum = 0;
        for (auto* counter : counters)
            sum += counter->paints;
        return sum;
    }

    juce::OwnedArray<widgettest::PaintCounter> owned;
    juce::Array<widgettest::PaintCounter*> counters;
};

inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace metertest
