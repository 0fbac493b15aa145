#pragma once

#include "browser/EdgeButtonLAF.h"
#include "browser/PanelKeyButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's one inline form: name, description and tags, with OK and CANCEL. The browser
// owns it; each opener fills it for its mode.
class BrowserSavePanel : public juce::Component
{
public:
    static constexpr int maxDescriptionChars = 200;
    static constexpr int maxTags = 12;

    BrowserSavePanel();
    ~BrowserSavePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void broughtToFront() override;

    void setHint (const juce::String& hint);
    void updateDescriptionCounter();
    void updateTagsCounter();

    /** Width / 480: every length of the panel scales with it. */
    double scale() const noexcept { return (double) getWidth() / 480.0; }
    /** A design length at this size, rounded to the nearest pixel (ties to even). */
    int R (double designLength) const noexcept;

    /** The hint's place at the bottom; two lines high when the hint is wider than the panel. */
    juce::Rectangle<int> hintArea() const;
    /** The message line between the last shown field and the hint; empty when under R(10). */
    juce::Rectangle<int> messageArea() const;
    /** The padlock shows while the name cannot be edited. */
    bool showsPadlock() const;

    /** The message line: a status copy or the help of the field under the pointer. */
    void setFieldHelp (const juce::String& text);
    const juce::String& getFieldHelp() const noexcept { return fieldHelp; }

    EdgeButtonLookAndFeel cancelLookAndFeel{false};
    EdgeButtonLookAndFeel okLookAndFeel{true};
    juce::Label nameLabel{{}, "NAME"};
    juce::Label descriptionLabel{{}, "DESCRIPTION"};
    juce::Label tagsLabel{{}, "TAGS (comma separated)"};
    juce::TextEditor nameEditor;
    juce::TextEditor descriptionEditor;
    juce::TextEditor tagsEditor;
    PanelKeyButton<juce::TextButton> okButton{"OK"};
    PanelKeyButton<juce::TextButton> cancelButton{"CANCEL"};
    juce::String hintText;
    juce::Rectangle<int> lockArea;
    juce::Label descriptionCounter;
    juce::Label tagsCounter;
    juce::String fieldHelp;
    std::function<void (bool visible)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

private:
    void paintPadlock (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserSavePanel)
};
