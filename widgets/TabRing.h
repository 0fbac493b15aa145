#pragma once

#include "EditableValueLabel.h"

#include <vector>

// The editor's ring of value labels: Tab in one label opens the editor of the next,
// Shift+Tab the previous. With wrap set the ends meet; without it a move past an end stops.
class TabRing
{
public:
    TabRing() = default;
    ~TabRing();

    /** Appends the label and gives it its onTab and onShiftTab. */
    void add (EditableValueLabel& label);

    void setWrap (bool shouldWrap) noexcept { wrap = shouldWrap; }
    bool getWrap() const noexcept { return wrap; }
    int size() const noexcept { return (int)labels.size(); }

    /** Opens the editor of the label step places from index; nothing when there is none. */
    void open (int index, int step);

    /** The index step places from index in a ring of count, or -1 when the move leaves the ring. */
    static int neighbourIndex (int index, int step, int count, bool wrap) noexcept;

private:
    std::vector<juce::Component::SafePointer<EditableValueLabel>> labels;
    bool wrap = false;

    JUCE_DECLARE_NON_COPYABLE (TabRing)
};
