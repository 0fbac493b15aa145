#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A value label that opens a text editor for typing a value. Tab and Shift+Tab commit the
// typed text and then hand over to onTab / onShiftTab (a ring of labels opens the next one).
// The owner makes it editable on a single click: setEditable (true, false, false).
class EditableValueLabel : public juce::Label
{
public:
    EditableValueLabel();
    ~EditableValueLabel() override;

    std::function<void()> onTab;
    std::function<void()> onShiftTab;
    /** The text an opened editor starts with (the value without its unit); empty keeps the label's text. */
    std::function<juce::String()> getEditText;

    /** The editor's look: JUCE's own, but every outline colour is set transparent on the editor. */
    class NoOutlineEditorLookAndFeel : public juce::LookAndFeel_V4
    {
    };

    /** Catches Tab before focus traversal sees it. */
    class TabAwareEditor : public juce::TextEditor
    {
    public:
        explicit TabAwareEditor (EditableValueLabel& owner);

        bool keyPressed (const juce::KeyPress& key) override;

    private:
        EditableValueLabel& label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabAwareEditor)
    };

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor* editor) override;

private:
    /** Commits the open editor, then runs the Tab hook; called asynchronously after the key. */
    static void finishTab (juce::Component::SafePointer<EditableValueLabel> label, bool backwards);

    NoOutlineEditorLookAndFeel editorLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableValueLabel)
};
