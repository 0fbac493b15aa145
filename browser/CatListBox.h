#pragma once

#include "browser/BrowserListBox.h"

#include <functional>

// The category list: a browser list that presets and folders can be dropped on.
class CatListBox : public BrowserListBox, public juce::DragAndDropTarget
{
public:
    using BrowserListBox::BrowserListBox;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** The row under the pointer while a drag is over the list; -1 when it leaves. */
    std::function<void (int row)> onDragOverRow;
    std::function<void (const juce::String& description, int row)> onDropOnRow;

private:
    int rowAt (juce::Point<int> position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatListBox)
};
