// The value label under Xvfb: real focus and keys through the window's peer.
#include "widgets/EditableValueLabel.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A label in a real desktop window, with its commits and Tab hooks written to one log in the order
// they happen. Tests open the editor, send keys through the window, pump the message loop and
// compare the log.
struct LabelWindow
{
    LabelWindow()
    {
        label = std::make_unique<EditableValueLabel>();
        // A single click opens the editor, a double click adds nothing, and losing the focus keeps
        // the typed text instead of discarding it.
        label->setEditable (true, false, false);
        // Set silently, and before the hook is installed, so the log starts empty.
        label->setText ("0.0 dB", juce::dontSendNotification);
        label->onTextChange = [this] { log.add ("commit " + label->getText()); };
        label->onTab = [this] { log.add ("tab"); };
        label->onShiftTab = [this] { log.add ("shift-tab"); };
        window.addAndMakeVisible (*label);
        label->setBounds (10, 10, 130, 40);
        // Comes last, so the label already has its parent and bounds when the window appears.
        desktop = std::make_unique<widgettest::DesktopWindow> (window, juce::Rectangle<int> (200, 200, 200, 80), true);
    }

    ~LabelWindow()
    {
        // The window goes first, then the label. Left to the members' own order, the log would be
        // destroyed before the label whose hooks write to it.
        desktop.reset();
        label.reset();
    }

    // The label owns the editor and deletes it when editing ends, so the reference must not be
    // used after a commit or a discard.
    juce::TextEditor& openEditor()
    {
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        jassert (editor != nullptr);
        return *editor;
    }

    juce::Component window;
    std::unique_ptr<EditableValueLabel> label;
    std::unique_ptr<widgettest::DesktopWindow> desktop;
    juce::StringArray log;
};
} // namespace

TEST (FocusEditableValueLabel, TabCommitsBeforeTheHookAndShiftTabCallsOnlyItsOwn)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    LabelWindow w;
    auto& editor = w.openEditor();
    // Keys go to the focused component, so without focus the rest of the test would prove nothing.
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    editor.selectAll();
    w.desktop->type ("1.5");
    w.desktop->key (juce::KeyPress (juce::KeyPress::tabKey));
    // The key is handled later, never inside the editor's own key handler.
    EXPECT_NE (w.label->getCurrentTextEditor(), nullptr);
    // Runs the message loop so that the deferred handling of Tab can take place.
    w.desktop->pump (50);

    // The order matters: a Tab hook that moves on to another field must find the new value already
    // committed.
    EXPECT_EQ (w.log, juce::StringArray ({"commit 1.5", "tab"}));
    EXPECT_EQ (w.label->getCurrentTextEditor(), nullptr);

    w.log.clear();
    w.openEditor().selectAll();
    w.desktop->type ("-2");
    // Shift-Tab commits in the same way but must not reach the plain Tab hook as well.
    w.desktop->key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    w.desktop->pump (50);
    EXPECT_EQ (w.log, juce::StringArray ({"commit -2", "shift-tab"}));
}

TEST (FocusEditableValueLabel, ReturnCommitsAndEscapeDiscards)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    LabelWindow w;
    w.openEditor().selectAll();
    w.desktop->type ("7");
    w.desktop->key (juce::KeyPress (juce::KeyPress::returnKey));
    w.desktop->pump (20);
    EXPECT_EQ (w.label->getText(), "7");
    EXPECT_EQ (w.log, juce::StringArray ({"commit 7"}));

    w.log.clear();
    w.openEditor().selectAll();
    w.desktop->type ("9");
    w.desktop->key (juce::KeyPress (juce::KeyPress::escapeKey));
    w.desktop->pump (20);
    // The label still holds the 7 committed above, and the empty log shows that discarding reports
    // no text change.
    EXPECT_EQ (w.label->getText(), "7");
    EXPECT_TRUE (w.log.isEmpty());
    EXPECT_EQ (w.label->getCurrentTextEditor(), nullptr);
}

TEST (FocusEditableValueLabel, DestroyedBetweenTabAndTheCallDoesNothing)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    LabelWindow w;
    w.openEditor().selectAll();
    w.desktop->type ("3");
    w.desktop->key (juce::KeyPress (juce::KeyPress::tabKey));
    w.label.reset(); // the owner goes away before the asynchronous call runs
    w.desktop->pump (50);
    // Not even a commit is logged, so the pending call has to notice that its label is gone before
    // touching it.
    EXPECT_TRUE (w.log.isEmpty());
}

TEST (FocusEditableValueLabel, EditTextOpensWhollySelected)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    LabelWindow w;
    w.label->setText ("-3.5 dB", juce::dontSendNotification);
    // The editor shows the bare number while the label keeps its unit, so the user does not have
    // to delete "dB" first.
    w.label->getEditText = [] { return juce::String ("-3.5"); };
    auto& editor = w.openEditor();
    EXPECT_EQ (editor.getText(), "-3.5");
    // Four characters, so the selection runs from 0 up to, but not including, 4.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 4));

    // Typing replaces all of it.
    w.desktop->type ("2");
    EXPECT_EQ (editor.getText(), "2");
}

TEST (FocusEditableValueLabel, EditorColoursHaveNoOutline)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    LabelWindow w;
    const auto text = juce::Colour (0xFFFFB040);
    const auto background = juce::Colour (0xFF1A1408);
    w.label->setColour (juce::Label::textWhenEditingColourId, text);
    w.label->setColour (juce::Label::backgroundWhenEditingColourId, background);
    // Red on purpose: an outline that took its colour from the label would stand out in the checks
    // below.
    w.label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::red);
    w.label->setFont (juce::Font (14.0f));

    auto& editor = w.openEditor();
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), text);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), background);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), text);
    // The selection uses the text colour with its alpha replaced by 0x4C, about 30 percent:
    // 0xFFFFB040 becomes 0x4CFFB040.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId).getARGB(), (text.getARGB() & 0x00FFFFFFu) | 0x4C000000u);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), text);
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_EQ (editor.getFont().getHeight(), 14.0f);
    EXPECT_NE (dynamic_cast<EditableValueLabel::NoOutlineEditorLookAndFeel*> (&editor.getLookAndFeel()), nullptr);

    // Drawn with focus: the edge shows the background, no outline.
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    const auto image = widgettest::render (editor);
    const auto mid = image.getHeight() / 2;
    // Checks the left and right edge at mid height, and then the top edge at its middle, where an
    // outline would be drawn.
    for (const auto x : {0, image.getWidth() - 1})
        EXPECT_EQ (image.getPixelAt (x, mid), background) << x;
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, 0), background);
}
