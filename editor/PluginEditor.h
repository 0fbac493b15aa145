/*
 * Declares the editor object that joins the widgets to the processor. User actions enter through
 * the callbacks and leave as parameter changes, extra state values or A/B slot changes; the feeds
 * carry meter readings the other way. The A/B slots, preset loading and the modified mark share
 * referenceValues, the baseline of the current sound. Hover help and pinned messages share one
 * help line, where a running pin wins. Member order matters, because themes and widgets have to
 * exist before the objects built on them.
 */
#pragma once

#include "browser/NVBankBar.h"
#include "browser/NVBankBrowser.h"
#include "editor/BarHoverHelp.h"
#include "editor/HeaderBar.h"
#include "editor/InlineMenu.h"
#include "editor/K4748FontLookAndFeel.h"
#include "editor/MeterReadings.h"
#include "editor/ModKeysCard.h"
#include "editor/PhosphorLookAndFeel.h"
#include "editor/PhosphorTextButton.h"
#include "editor/PhosphorTheme.h"
#include "editor/TooltipStrip.h"
#include "editor/UiPalette.h"
#include "editor/VersionWindowGui.h"
#include "store/EditorPreferences.h"
#include "widgets/BoreaUtilityRow.h"
#include "widgets/ControlsRow.h"
#include "widgets/DriveDial.h"
#include "widgets/FlavorSelector.h"
#include "widgets/MeteringRegion.h"
#include "widgets/QuorTopStrip.h"
#include "widgets/QuorUtilityRow.h"
#include "widgets/ReadoutPanel.h"
#include "widgets/TabRing.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// A forward declaration is enough because the class holds just a reference; source files that call
// into the processor include its full header.
class PluginProcessor;

// The plug-in's window: both engine pages side by side in a 1442 x 643 design space
// scaled to the window width, with the header row, the engine buttons and the help line.
class PluginEditor : public juce::AudioProcessorEditor, public juce::MultiTimer, public juce::ComponentListener
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    static constexpr int designWidth = 1442;
    static constexpr int fullDesignHeight = 643;
    // Half the design size: 1442 / 2 = 721, and 643 / 2 = 321.5, rounded up to 322.
    static constexpr int minimumWidth = 721;
    static constexpr int minimumHeight = 322;
    static constexpr float quorPageScale = 1.2413127f; // 643 / 518
    // The reciprocal of quorPageScale, so a size multiplied by both comes back unchanged: 10 *
    // 1.2413 * 0.8056 is 10 again. Change the two together.
    static constexpr float quorFontScale = 0.8055987f; // 518 / 643
    // Leaves 1442 - 780 = 662 design units between this edge and the right side of the window.
    static constexpr int quorPageLeft = 780;
    // An 8-bit alpha written as a fraction, about 0.62, so roughly 38 percent of what lies beneath
    // still shows through.
    static constexpr float veilAlpha = 158.0f / 255.0f;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    // juce::MultiTimer delivers all of the editor's timers here; timerId tells them apart.
    void timerCallback (int timerId) override;
    // Called just for components on which the editor has been registered with
    // addComponentListener().
    void componentVisibilityChanged (juce::Component&) override;

    void refreshTheme();
    void applyQuorIntensity (float intensity);

    //==============================================================================
    // Window size.
    int initialWidth();
    juce::Rectangle<int> sizeForWidth (int wantedWidth) const;
    const juce::Displays::Display* findDisplay() const;
    void updateSizeLimits();
    void storeWindowWidth();
    void restoreStoredWidth();
    void settleHostSize();
    void watchHostSize();
    void nudgeSize (juce::Rectangle<int> target);
    int hasFractionalScale() const;
    /** Whether (w, h) lies within the restore tolerance of the reference size. */
    static bool matchesRestoreSize (juce::Rectangle<int> reference, int w, int h) noexcept;

    //==============================================================================
    // Overlays.
    void captureOverlayBackdrop();
    void hideChildrenForOverlay();
    void restoreChildrenAfterOverlay();
    void showAbout();
    void showModKeys();
    bool isOverlayOpen() const;

    //==============================================================================
    // Read by tests and the screenshot program.
    HeaderBar& getHeaderBar() noexcept { return headerBar; }
    MeteringRegion& getMeteringRegion() noexcept { return meteringRegion; }
    ControlsRow& getControlsRow() noexcept { return controlsRow; }
    BoreaUtilityRow& getBoreaUtilityRow() noexcept { return boreaUtilityRow; }
    QuorUtilityRow& getQuorUtilityRow() noexcept { return quorUtilityRow; }
    TooltipStrip& getTooltipStrip() noexcept { return tooltipStrip; }
    QuorTopStrip& getQuorTopStrip() noexcept { return quorTopStrip; }
    DriveDial& getDriveDial() noexcept { return driveDial; }
    FlavorSelector& getFlavorSelector() noexcept { return flavorSelector; }
    ReadoutPanel& getReadoutPanel() noexcept { return readoutPanel; }
    PhosphorTextButton& getBypassButton() noexcept { return bypassButton; }
    PhosphorTextButton& getK47InButton() noexcept { return k47InButton; }
    PhosphorTextButton& getK48InButton() noexcept { return k48InButton; }
    VersionWindowGui& getVersionWindow() noexcept { return versionWindow; }
    // May return null: the browser is held by a pointer that starts empty, and so is the bar
    // below.
    NVBankBrowser* getBankBrowser() noexcept { return bankBrowser.get(); }
    NVBankBar* getBankBar() noexcept { return bankBar.get(); }
    InlineMenu& getInlineMenu() noexcept { return inlineMenu; }
    ModKeysCard& getModKeysCard() noexcept { return modKeysCard; }
    PhosphorTheme& getBoreaTheme() noexcept { return boreaTheme; }
    PhosphorTheme& getQuorTheme() noexcept { return quorTheme; }
    TabRing& getTabChain() noexcept { return tabChain; }
    const juce::Image& getOverlayBackdrop() const noexcept { return overlayBackdrop; }
    size_t numHiddenForOverlay() const noexcept { return hiddenForOverlay.size(); }
    K4748FontLookAndFeel& getFontLookAndFeel() noexcept { return fontLookAndFeel.get(); }
    float getUiScale() const noexcept { return uiScale; }
    juce::Rectangle<int> getRestoreBounds() const noexcept { return restoreBounds; }
    /** Moves the opening time back, as if the editor had opened that long ago. */
    void ageOpening (int milliseconds) noexcept { openedAt -= (juce::uint32)milliseconds; }

    //==============================================================================
    // Help line, menus and user guides (PluginEditorHelp.cpp, PluginEditorMenus.cpp).
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Hover help: dropped while a pinned message runs; shown only while help lines are on. */
    void showHelp (const juce::String& text);
    /** Shows the text whatever the help-line switch says and holds it for durationMs. */
    void pinHelp (const juce::String& text, std::uint32_t durationMs);
    /** Unless a pin runs, clears the help line at once. */
    void clearUnpinnedHelp();
    // Turns false as soon as the deadline passes, which can be before helpPinned is cleared; that
    // happens at the next tickHelpLine().
    bool isHelpPinRunning() const noexcept;
    /** The help line's 100 ms upkeep: ends a pin that ran out, clears a line left on while help is off. */
    void tickHelpLine();
    // Flips the switch, so a call while help lines are on turns them off.
    void setTooltipsOn();
    void toggleMouseWheel();

    /** Opens the help menu at the second engine's Menu button. */
    void showHelpMenu();
    /** The help menu's two pages as they stand now (the switches' labels and ticks follow the flags). */
    std::vector<InlineMenu::Page> helpMenuPages() const;
    // Items and callback come by value, so a caller may pass temporaries. Anything the callback
    // captures by reference still has to live until it is called.
    void showMenu (juce::Component& anchor,
                   juce::Point<int> point,
                   std::vector<InlineMenu::Item> items,
                   std::function<void (int)> onSelect);
    void showMenuPages (juce::Component& anchor,
                        juce::Point<int> point,
                        std::vector<InlineMenu::Page> pages,
                        std::function<void (int)> onSelect);
    void handleHelpMenu (int id);
    void openUserGuide (const juce::String& path);
    void openPresetFolder();
    bool writeDefaultSize();
    void buildUserGuidePaths();
    const std::array<juce::String, 6>& getUserGuidePaths() const noexcept { return userGuidePaths; }

    static constexpr std::uint32_t startupMessageMs = 8000, greetingMs = 2500, messageMs = 4000;


    //==============================================================================
    // Timers and meter feed (PluginEditorTimers.cpp, PluginEditorFeed.cpp).
    void feedMeters();
    // Updates more than the given panel: the header's channel text and key link, the knob marks
    // and the trim suggestion follow from the same readings. It can also switch the Match
    // parameter off.
    void feedLoudnessPanel (LoudnessPanel& panel);
    /** The feeds' bodies over values already read, so that a test can hand in its own. */
    void feedMetersFrom (const meterfeed::QuorReadings& readings);
    void feedLoudnessPanelFrom (LoudnessPanel& panel, const meterfeed::BoreaReadings& readings);
    void updateModifiedMark();
    void captureReferenceValues();
    void refreshGrRange();

    //==============================================================================
    // Callbacks (PluginEditorCallbacks.cpp, PluginEditorAB.cpp).
    void switchAbSlot (int slot);
    void copyAbSlot();
    void onPresetLoaded (const juce::String& name);
    void onWentBack();
    void applyMatchToTrim();
    /** The body of "→ TRIM" for a given match difference in dB. */
    void applyDifferenceToTrim (float difference);
    void addToTabChain (EditableValueLabel* label);

    void selectTheme (PhosphorThemeType type);
    void setBoreaIntensity (float value);
    void setQuorIntensity (float value);
    void setSkyTau (float seconds);
    void toggleKeyLink();
    void pullInputLevels (InputMeter& meter);
    // Takes the stored peak rather than just reading it, so a second caller would deprive the
    // first of its value.
    GRStrip::GRSample pullGainReduction();
    void storeGrRange (int dB);
    void resetMeter (LoudnessPanel::ResetTarget target);
    // Begin, move and end belong together in that order. If begin finds no attachment the drag
    // does not start, and the moves and the end that follow do nothing.
    void beginLinkedDrag();
    void moveLinkedDrag (float deltaDb);
    void endLinkedDrag();

    const std::map<juce::String, float>& getReferenceValues() const noexcept { return referenceValues; }
    bool isHelpPinned() const noexcept { return helpPinned; }
    juce::uint32 getHelpPinnedUntil() const noexcept { return helpPinnedUntil; }
    bool isBoreaLit() const noexcept { return boreaLit; }
    bool isQuorLit() const noexcept { return quorLit; }
    bool isTrimSuggestionShown() const noexcept { return trimSuggestionShown; }

private:
    void buildHeaderAndBoreaPage();
    void buildQuorPage();
    void buildEngineButtons();
    void readPreferences();
    void buildBank();
    void wireBoreaHooks();
    void wireMeterHooks();
    void applyMeterReference();
    void setInitialSize();
    void dropButtonFocus (juce::Component& parent);

    void layoutBoreaColumn (float s);
    void layoutQuorPage (float s);
    void layoutEngineButtons();
    void layoutHeaderRow (float s);

    void wireQuorCallbacks();
    void wireBankCallbacks();
    void stateWasReplaced();
    void watchWindowSize();
    // The second engine's counterpart to the Match check in feedLoudnessPanelFrom(): when the
    // readout meter reports matching as unavailable, the parameter is switched off.
    void guardQuorMatch();
    void notifyHostIfAsked();
    void feedKeyLink (const meterfeed::BoreaReadings& readings);
    void feedKnobMarks (const meterfeed::BoreaReadings& readings);
    void rememberShowingSlot();

    juce::Rectangle<int> parentAreaInEditor() const;

    //==============================================================================
    bool aaxDefaultPending;
    SharedFontLookAndFeel fontLookAndFeel;
    // Hides the base class member of the same name, which is a plain juce::AudioProcessor, so that
    // the editor can reach PluginProcessor's own functions. Not owned; the processor has to
    // outlive the editor.
    PluginProcessor& processor;
    // Stands before the look-and-feel and the widgets constructed from it. Members are built in
    // declaration order and destroyed in reverse, so the theme is there for their whole life; the
    // same goes for quorTheme below.
    PhosphorTheme boreaTheme;
    PhosphorLookAndFeel lookAndFeel{boreaTheme};
    // Can be null, so callers test it before storing a setting.
    std::unique_ptr<k4748p::EditorPreferences> preferences;
    PhosphorTheme quorTheme;
    TabRing tabChain;
    HeaderBar headerBar;
    MeteringRegion meteringRegion{boreaTheme};
    ControlsRow controlsRow;
    BoreaUtilityRow boreaUtilityRow;
    TooltipStrip tooltipStrip{boreaTheme};
    QuorTopStrip quorTopStrip{quorTheme};
    DriveDial driveDial;
    FlavorSelector flavorSelector;
    ReadoutPanel readoutPanel;
    QuorUtilityRow quorUtilityRow;
    PhosphorTextButton bypassButton{boreaTheme, "BYPASS"};
    PhosphorTextButton k47InButton{boreaTheme, "K47 IN"};
    PhosphorTextButton k48InButton{quorTheme, "K48 IN"};
    // Declared after the buttons so that they are destroyed first: an attachment removes itself
    // from its button in its destructor and needs the button alive.
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, k47InAttachment, k48InAttachment;
    VersionWindowGui versionWindow;
    std::unique_ptr<NVBankBrowser> bankBrowser;
    std::unique_ptr<NVBankBar> bankBar;
    InlineMenu inlineMenu;
    float uiScale = 1.0f;
    UiPalette palette;
    // Values by parameter ID, in real units rather than 0..1, as the Bypass entry written in
    // switchAbSlot() shows. Each A/B slot keeps its own copy while it is not in use.
    std::map<juce::String, float> referenceValues;
    std::uint32_t helpPinnedUntil = 0; // editorclock, 0 = none
    // Stays true past the deadline until tickHelpLine() has removed the text, which is how an
    // expired message gets cleared exactly once.
    bool helpPinned = false;
    int seenStateLoads = 0;
    // Weak references, because a child may be deleted while it is hidden; its entry then reads as
    // null instead of dangling.
    std::vector<juce::WeakReference<juce::Component>> hiddenForOverlay;
    std::unique_ptr<juce::SliderParameterAttachment> trimAttachment;

    // What the size watch remembers between calls. A default-constructed one is disarmed, with
    // empty rectangles and no nudges counted.
    struct SizeWatch
    {
        bool armed = false;
        juce::Rectangle<int> size, parentArea;
        int nudges = 0;
    };
    juce::Rectangle<int> lastUserArea;
    SizeWatch sizeWatch;
    juce::Rectangle<int> restoreBounds;
    int restoreCountdown = 2;
    int reportedWidth = 0, previousWidth = 0;
    // Unsigned, so ageOpening() may wrap below zero and differences still hold: 100 aged by 300
    // becomes 4294967096, and at time 200 the elapsed time comes out as 400.
    juce::uint32 openedAt = 0;
    bool boreaLit = true, quorLit = true;
    // Only the parity counts: odd calls of feedMetersFrom() stop after the dial, even ones go on
    // to the readout.
    int feedTick = 0;
    // The last seen Match states, so that the flash and the swell start on the change from off to
    // on. If no usable difference exists at that moment, the effect is skipped, not postponed.
    // trimSuggestionShown goes back into nextTrimSuggestion(), so the next decision depends on
    // what is showing now.
    bool quorMatchWasOn = false, boreaMatchWasOn = false, trimSuggestionShown = false;
    // Trim in dB when the drag began. Moves are measured from here, so deltaDb is the whole
    // distance so far and not a step.
    float linkedDragStartTrim = 0.0f;
    bool linkedDragRunning = false;
    ModKeysCard modKeysCard;
    juce::Image overlayBackdrop;
    int designHeight = 555;

    // Help line and guides: editorclock values, 0 = none.
    BarHoverHelp barHoverHelp{*this};
    std::uint32_t lastStripClickTime = 0;
    // True while the strip's own hover text was the last thing asked for, so that leaving the
    // strip does not wipe help set by another widget.
    bool stripHoverShown = false;
    std::array<juce::String, 6> userGuidePaths; // EN, DE, JA for the screen, then EN, DE, JA for paper
    bool isHelpLineBusy() const;
    juce::Rectangle<int> helpLineArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
