/*
 * Links labels by position: each added label gets hooks that capture this ring and its own index,
 * and the neighbour is worked out at each key press, so later additions and wrap changes count.
 */
#include "TabRing.h"

TabRing::~TabRing()
{
    // The hooks point at this ring: a label that outlives it must not call them.
    for (auto& label : labels)
        if (label != nullptr)
        {
            label->onTab = nullptr;
            label->onShiftTab = nullptr;
        }
}

void TabRing::add (EditableValueLabel& label)
{
    const auto index = size();
    labels.emplace_back (&label);
    label.onTab = [this, index] { open (index, 1); };
    label.onShiftTab = [this, index] { open (index, -1); };
}

void TabRing::open (int index, int step)
{
    const auto target = neighbourIndex (index, step, size(), wrap);
    if (target < 0)
        return;

    // A deleted label leaves a null slot, so the captured indices stay valid.
    if (auto* label = labels[(size_t)target].getComponent())
        label->showEditor();
}

int TabRing::neighbourIndex (int index, int step, int count, bool shouldWrap) noexcept
{
    if (count <= 0 || index < 0 || index >= count)
        return -1;

    const auto next = index + step;
    if (next >= 0 && next < count)
        return next;

    // Adding count mends C++'s negative remainder: index 0, step -1, count 3 gives -1 + 3 = 2.
    return shouldWrap ? ((next % count) + count) % count : -1;
}
