/*
 * A label whose text editor leaves by Tab or Shift-Tab, committing the text and then calling the
 * matching hook. The key handler only posts a message; finishTab does the work once the handler
 * has returned. While open, the editor uses a look-and-feel owned by the label.
 */
#include "EditableValueLabel.h"

#include "WidgetConventions.h"

EditableValueLabel::EditableValueLabel() : juce::Label ({}, {}) {}

EditableValueLabel::~EditableValueLabel()
{
    // The editor dies with the Label base, after our look-and-feel member: detach it first.
    if (auto* openEditor = getCurrentTextEditor())
        if (&openEditor->getLookAndFeel() == &editorLookAndFeel)
            openEditor->setLookAndFeel (nullptr);
}

juce::TextEditor* EditableValueLabel::createEditorComponent()
{
    auto* ed = new TabAwareEditor (*this);
    ed->setMultiLine (false);
    ed->setJustification (getJustificationType());
    ed->setBorder (getBorderSize());
    ed->setFont (getFont());
    ed->setIndents (0, 0);
    // Copied first, so that the colours set below win over the label's own.
    copyAllExplicitColoursTo (*ed);
    ed->setLookAndFeel (&editorLookAndFeel);

    const auto text = findColour (textWhenEditingColourId);
    const auto background = findColour (backgroundWhenEditingColourId);

    ed->setColour (juce::TextEditor::textColourId, text);
    ed->setColour (juce::TextEditor::backgroundColourId, background);
    ed->setColour (juce::TextEditor::highlightedTextColourId, text);
    ed->setColour (juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8)0x4C));
    ed->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::CaretComponent::caretColourId, text);
    ed->applyFontToAllText (getFont());
    ed->applyColourToAllText (text);
    return ed;
}

void EditableValueLabel::editorShown (juce::TextEditor* shown)
{
    juce::Label::editorShown (shown);

    if (shown == nullptr || ! getEditText)
        return;

    // A copy, so the callable stays alive if the hook replaces getEditText while it runs.
    const auto hook = getEditText;
    // Replaces the shown text with the one meant for editing, without a change notification, and
    // selects it so that typing overwrites it.
    shown->setText (hook(), false);
    shown->selectAll();
}

// Static, with a weak pointer, because the label may be gone by the time the message arrives.
void EditableValueLabel::finishTab (juce::Component::SafePointer<EditableValueLabel> label, bool backwards)
{
    if (label == nullptr)
        return;

    // False keeps the typed text rather than discarding it, so the commit comes before the hook
    // moves on.
    label->hideEditor (false);

    // Committing may have destroyed the label (its owner reacts to the new text).
    if (label == nullptr)
        return;

    widgetrules::callHook (backwards ? label->onShiftTab : label->onTab);
}

//==============================================================================
EditableValueLabel::TabAwareEditor::TabAwareEditor (EditableValueLabel& owner) : juce::TextEditor ({}, 0), label (owner) {}

bool EditableValueLabel::TabAwareEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return juce::TextEditor::keyPressed (key);

    // Later, so this editor is not destroyed inside its own key handler.
    juce::Component::SafePointer<EditableValueLabel> weak (&label);
    const auto backwards = key.getModifiers().isShiftDown();
    juce::MessageManager::callAsync ([weak, backwards] { finishTab (weak, backwards); });
    // Reports Tab as used, which keeps it from also being handled elsewhere.
    return true;
}
