/*
 * Builds the editor window: it creates and wires the widgets of two pages, loads stored
 * preferences and connects the controls to the processor. Each page draws from its own theme,
 * while both share one set of A/B slots, one help line and one preset bank. The constructor's
 * order matters: preferences are opened before they are read, widgets exist before the first
 * layout, and the reference values are gathered near the end. Widgets report back through
 * callbacks that capture the editor, and the destructor detaches what was registered elsewhere
 * before the members go.
 */
#include "PluginEditor.h"

#include "editor/EditorClock.h"
#include "editor/HelpTexts.h"
#include "editor/ModKeysRows.h"
#include "editor/PaletteRegistry.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessFlags.h"

namespace
{
// The id must name an existing parameter, because the dial, selector and panel built from the
// result hold no fallback for a missing one.
juce::RangedAudioParameter& parameterOf (PluginProcessor& p, const juce::String& id)
{
    auto* parameter = p.getParameterState().getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), aaxDefaultPending (p.isFreshState()), processor (p),
      preferences (std::make_unique<k4748p::EditorPreferences>()),
      headerBar (
          boreaTheme,
          [this] (PhosphorThemeType type) { selectTheme (type); },
          [this] (float offset) { setBoreaIntensity (offset); }),
      controlsRow (boreaTheme, p.getParameterState()), boreaUtilityRow (boreaTheme, p.getParameterState(), p.abSlots),
      driveDial (quorTheme, parameterOf (p, ids::drive)), flavorSelector (quorTheme, parameterOf (p, ids::flavor)),
      readoutPanel (quorTheme, parameterOf (p, ids::quorTrim), p.hasLfeLayout(), p.isWideLayout(), p.hasHeightLayout()),
      quorUtilityRow (quorTheme, p.getParameterState(), p.abSlots), versionWindow (p, boreaTheme)
{
    // Has to precede readPreferences(), which takes the theme, intensity and sky tau from this
    // object.
    preferences->open();
    tabChain.setWrap (true);
    // The layout is run again whenever the strip reports a change of fit.
    tooltipStrip.onFitChanged = [this] { resized(); };

    buildQuorPage();
    buildEngineButtons();

    // Only a fresh AAX instance gets the startup default. It is applied before the reference
    // values below are gathered, and the slot buttons are refreshed to match the new state.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_AAX && aaxDefaultPending)
    {
        processor.applyStartupDefault();
        boreaUtilityRow.refreshSlotButtons();
    }

    auto& fonts = fontLookAndFeel.get();
    // The font look-and-feel becomes the process default once; a later editor finds it in place.
    // Clearing the typeface cache makes JUCE look fonts up again under that default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &fonts)
        fonts.installAsDefault();
    juce::Typeface::clearTypefaceCache();
    setLookAndFeel (&lookAndFeel);

    // The bank bar and browser do not exist yet, so the refresh inside this call skips them.
    readPreferences();

    // The registered source is kept outside the editor. The safe pointer turns null when the
    // editor is destroyed, so a late call does nothing.
    juce::Component::SafePointer<PluginEditor> self (this);
    registerPaletteSource (this,
                           [self]
                           {
                               if (self != nullptr)
                                   UiPalette::current() = self->palette;
                           });
    applyPaletteFor (this);
    // The flag is read on each call, so switching the help line needs no new registration.
    tooltipEnabledSource() = [] { return processflags::helpLine.load() != 0; };

    buildHeaderAndBoreaPage();
    buildBank();

    resized();
    // Overlays start hidden and are added after the page widgets, which puts them in front. The
    // backdrop goes in before its card for the same reason.
    addChildComponent (modKeysCard.getBackdrop());
    addChildComponent (modKeysCard);
    modKeysCard.setRows (modKeysRows());
    modKeysCard.onClose = [this]
    {
        // While the version window is open it still covers the page, so closing the card must not
        // bring the other children back.
        if (versionWindow.openFlag == 0)
            restoreChildrenAfterOverlay();
        repaint();
    };
    addChildComponent (versionWindow);
    versionWindow.addComponentListener (this);

    wireBoreaHooks();
    wireMeterHooks();
    applyMeterReference();
    // Runs once the widgets and hooks are in place, because setting the size triggers a layout.
    setInitialSize();

    startTimer (0, 100);
    // Both flags take the current engine state before timer 2 starts.
    boreaLit = processor.isBoreaEngaged();
    quorLit = processor.isQuorEngaged();
    startTimer (2, 50);
    startTimer (5, 16);
    if (const auto message = processor.takeStartupMessage(); message.isNotEmpty())
        pinHelp (message, startupMessageMs);

    // Walks the children present at this moment, so a button added later keeps its own focus
    // setting.
    dropButtonFocus (*this);
    seenStateLoads = processor.getStateLoadCount();
    // The reference values come from the first source that has any: the preset baseline, then the
    // current A/B slot, then a capture made now. The modified mark is updated only after that.
    for (const auto& [id, value] : processor.getPresetBaseline())
        referenceValues[id] = value;
    if (referenceValues.empty())
        for (const auto& [id, value] : processor.abSlots.valuesOf (processor.abSlots.getCurrent()))
            referenceValues[id] = value;
    if (referenceValues.empty())
        captureReferenceValues();
    updateModifiedMark();

    startTimer (3, 100);
    // Read after setInitialSize(), so these hold the real opening size.
    restoreBounds = {0, 0, getWidth(), getHeight()};
    restoreCountdown = 2;
    reportedWidth = previousWidth = getWidth();
    openedAt = editorclock::now();
    startTimer (4, 500);
}

PluginEditor::~PluginEditor()
{
    unregisterPaletteSource (this);
    prunePaletteRegistry();
    // The shown name is saved with the current slot while the bar still exists. The hover listener
    // is detached from the bar before it is deleted.
    if (bankBar != nullptr)
    {
        processor.abSlots.storeCurrent (bankBar->getShownName());
        bankBar->removeMouseListener (&barHoverHelp);
    }
    inlineMenu.close();
    versionWindow.removeComponentListener (this);
    for (int id : {0, 3, 4, 5})
        stopTimer (id);
    // A linked drag cut short by the window closing: the TRIM knob ends its gesture as it goes.
    if (linkedDragRunning)
        processor.getEngine().getSmootherBank().setPairArmed (false);
    // JUCE requires that a component lets go of its look-and-feel before that object is destroyed.
    setLookAndFeel (nullptr);
    // The bar was given a raw pointer to the browser, so it goes first.
    bankBar.reset();
    bankBrowser.reset();
}

//==============================================================================
void PluginEditor::buildQuorPage()
{
    quorTheme.setType (PhosphorThemeType::gold);
    quorTheme.fontScale = quorFontScale;
    // Writing fontScale notifies nobody, so this font is made by hand after the type and scale are
    // set.
    readoutPanel.trimLabel.setFont (quorTheme.font (13.0f));

    quorTopStrip.xOffset = 167;
    quorTopStrip.resized();
    // These become children of the editor rather than of the strip, so their bounds are in editor
    // coordinates.
    addAndMakeVisible (quorTopStrip.intensitySlider);
    addAndMakeVisible (quorTopStrip.menuButton);
    // Dividing by fontScale cancels the factor that font() multiplies in, so the text keeps its
    // share of the button height. The quotient is computed once and would need redoing if the
    // scale changed.
    quorUtilityRow.matchButton.textScale = 0.4545f / quorTheme.fontScale;
    k47InButton.textScale = 0.5f;
    k48InButton.textScale = 0.5f / quorTheme.fontScale;
    bypassButton.textScale = 0.5f;

    auto help = [this] (const juce::String& text) { showHelp (text); };
    driveDial.onHoverHelp = help;
    flavorSelector.onHoverHelp = help;
    readoutPanel.onHoverHelp = help;
    quorUtilityRow.onHoverHelp = help;
    readoutPanel.onReset = [this] { processor.requestReadoutReset(); };
    driveDial.onLinkedDragStart = [this] { beginLinkedDrag(); };
    driveDial.onLinkedDrag = [this] (float deltaDb) { moveLinkedDrag (deltaDb); };
    driveDial.onLinkedDragEnd = [this] { endLinkedDrag(); };
    if (! juce::approximatelyEqual (driveDial.xOffset, 72.0f))
    {
        driveDial.xOffset = 72.0f;
        driveDial.repaint();
    }
    if (! juce::approximatelyEqual (flavorSelector.xOffset, 72.0f))
    {
        flavorSelector.xOffset = 72.0f;
        flavorSelector.repaint();
    }
    for (auto* c : {static_cast<juce::Component*> (&quorTopStrip),
                    static_cast<juce::Component*> (&driveDial),
                    static_cast<juce::Component*> (&flavorSelector),
                    static_cast<juce::Component*> (&readoutPanel)})
        addAndMakeVisible (c);
    quorTopStrip.onMenu = [this] { showHelpMenu(); };

    boreaUtilityRow.compact = true;
    boreaUtilityRow.resized();
    quorUtilityRow.compact = true;
    quorUtilityRow.resized();
    addAndMakeVisible (boreaUtilityRow.matchButton);
    addAndMakeVisible (quorUtilityRow.matchButton);
    headerBar.menuShown = false;
    headerBar.repaint();
    quorTopStrip.onIntensityChanged = [this] (float v) { setQuorIntensity (v); };

    const auto stored = processor.readExtra (ids::extraElement, ids::intensityKey).toString().trim();
    const double value = stored.getDoubleValue();
    // "55.5" is used, while "150" and "55%" fall back to the default instead of being clamped. The
    // empty check is needed because an empty text passes containsOnly() and parses as 0, which is
    // in range.
    const bool usable = stored.containsOnly ("0123456789.-+") && stored.isNotEmpty() && value >= 0.0 && value <= 100.0;
    const double intensity = usable ? value : QuorTopStrip::defaultIntensity;
    // The silent set does not reach onIntensityChanged, so the theme is given the value directly
    // on the next line.
    quorTopStrip.intensitySlider.setValue (intensity, juce::dontSendNotification);
    applyQuorIntensity ((float)intensity);
    quorTopStrip.onHoverHelp = help;
}

void PluginEditor::buildEngineButtons()
{
    auto& tree = processor.getParameterState();
    auto attach =
        [&tree] (PhosphorTextButton& button, const juce::String& id, std::unique_ptr<juce::ButtonParameterAttachment>& out)
    {
        button.setClickingTogglesState (true);
        // Without a parameter of that id the attachment stays null and the button only toggles
        // itself.
        if (auto* parameter = tree.getParameter (id))
            out = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button);
    };
    attach (bypassButton, ids::bypass, bypassAttachment);
    attach (k47InButton, ids::k47In, k47InAttachment);
    attach (k48InButton, ids::k48In, k48InAttachment);
    addAndMakeVisible (k47InButton);
    addAndMakeVisible (k48InButton);
    // Added hidden, unlike the two engine buttons.
    addChildComponent (bypassButton);

    k47InButton.setTooltip (helptexts::k47In);
    k48InButton.setTooltip (helptexts::k48In);
    bypassButton.setTooltip (helptexts::bypass);
    // The help line shows what the tooltip says.
    k47InButton.helpText = helptexts::k47In;
    k48InButton.helpText = helptexts::k48In;
    bypassButton.helpText = helptexts::bypass;
    for (auto* b : {&bypassButton, &k47InButton, &k48InButton})
        b->onHoverHelp = [this] (const juce::String& text) { showHelp (text); };
}

void PluginEditor::readPreferences()
{
    const bool green = preferences->isGreenTheme();
    boreaTheme.setType (green ? PhosphorThemeType::green : PhosphorThemeType::amber);
    const float offset = preferences->getIntensityOffset();
    boreaTheme.setIntensityOffset (offset);
    headerBar.setIntensity (offset);
    boreaUtilityRow.setSkyTau (preferences->getSkyTau());
    processor.setSkyTau (preferences->getSkyTau());
    // Amber at offset 0 equals the theme's initial state, so neither setter would notify. The
    // direct call makes sure the colours and palette are filled.
    refreshTheme();
}

void PluginEditor::buildHeaderAndBoreaPage()
{
    for (auto* c : {static_cast<juce::Component*> (&headerBar),
                    static_cast<juce::Component*> (&meteringRegion),
                    static_cast<juce::Component*> (&controlsRow),
                    static_cast<juce::Component*> (&boreaUtilityRow),
                    static_cast<juce::Component*> (&tooltipStrip)})
        addAndMakeVisible (c);
}

void PluginEditor::buildBank()
{
    // Created before the bar, whose constructor takes a pointer to it.
    bankBrowser = std::make_unique<NVBankBrowser> (processor);
    addChildComponent (*bankBrowser);
    bankBar = std::make_unique<NVBankBar> (processor, bankBrowser.get());
    addAndMakeVisible (*bankBar);
    // The true also delivers mouse events from the bar's nested children.
    bankBar->addMouseListener (&barHoverHelp, true);

    auto& slots = processor.abSlots;
    // The slot's own name wins over the processor's preset name. If both are empty, the bar and
    // browser keep their initial text.
    auto name = slots.getName (slots.getCurrent());
    if (name.isEmpty())
        name = processor.getCurrentPresetName();
    if (name.isNotEmpty())
    {
        bankBar->setPresetName (name);
        bankBrowser->setLoadedPresetName (name);
    }

    // The bar only reports clicks; opening and stepping are done by the browser, which reports a
    // loaded preset back through onPresetLoaded.
    bankBar->onNameClicked = [this] { bankBrowser->setOpen (! bankBrowser->isVisible()); };
    bankBar->onStep = [this] (int delta) { bankBrowser->stepInFolder (delta); };
    bankBar->onWentBack = [this] { onWentBack(); };
    bankBrowser->onPresetLoaded = [this] (const juce::String& loaded) { onPresetLoaded (loaded); };
    bankBrowser->onPresetNameChanged = [this] (const juce::String& renamed)
    {
        bankBar->setPresetName (renamed);
        bankBrowser->setLoadedPresetName (renamed);
    };
    // Messages are pinned for messageMs, while hover texts go through showHelp() without a
    // duration.
    auto message = [this] (const juce::String& text) { pinHelp (text, messageMs); };
    bankBar->showMessage = message;
    bankBrowser->showMessage = message;
    bankBrowser->fitsHelpLine = [this] (const juce::String& text) { return tooltipStrip.fits (text); };
    inlineMenu.onHelpLine = [this] (const juce::String& text) { showHelp (text); };
    boreaUtilityRow.onToggleBrowser = [this] { bankBrowser->setOpen (! bankBrowser->isVisible()); };
}

void PluginEditor::wireBoreaHooks()
{
    auto help = [this] (const juce::String& text) { showHelp (text); };
    headerBar.onHoverHelp = help;
    meteringRegion.setHoverHelp (help);
    controlsRow.setHoverHandler (help);
    boreaUtilityRow.onHoverHelp = help;
    for (auto* knob : controlsRow.knobs)
        addToTabChain (&knob->label);
    addToTabChain (&meteringRegion.loudnessPanel.trimLabel);

    boreaUtilityRow.onSkyTauChanged = [this] (float tau) { setSkyTau (tau); };
    headerBar.onMenuClicked = [this] { showHelpMenu(); };
    headerBar.onKeyLinkClicked = [this] { toggleKeyLink(); };
    // Both rows get the same handlers because they act on the same slots, whichever page is in
    // use.
    boreaUtilityRow.onSlotSwitch = quorUtilityRow.onSlotSwitch = [this] (int slot) { switchAbSlot (slot); };
    boreaUtilityRow.onCopy = quorUtilityRow.onCopy = [this] { copyAbSlot(); };
    buildUserGuidePaths();
    boreaUtilityRow.refreshSlotButtons();
}

void PluginEditor::wireMeterHooks()
{
    meteringRegion.inputMeter.onUpdate = [this] (InputMeter& meter) { pullInputLevels (meter); };
    meteringRegion.inputMeter.onPeakReset = [this] (bool right)
    {
        auto& bank = processor.getMeterBank();
        if (right)
            bank.resetInputPeakR();
        else
            bank.resetInputPeakL();
    };
    auto& strip = meteringRegion.grStrip;
    strip.getSample = [this] { return pullGainReduction(); };
    const auto rangeText = processor.readExtra (ids::extraElement, ids::grStripRangeKey).toString().trim();
    // Only a negative whole number is accepted: "-20" is applied, while "0", an empty text and
    // "-20dB" leave the strip's own range.
    if (const int range = rangeText.getIntValue(); range < 0 && rangeText.containsOnly ("-0123456789"))
        strip.setMaxRange (range);
    strip.onMaxRangeChanged = [this] (int dB) { storeGrRange (dB); };

    auto& panel = meteringRegion.loudnessPanel;
    if (auto* trim = processor.getParameterState().getParameter (ids::trim))
    {
        trimAttachment = std::make_unique<juce::SliderParameterAttachment> (*trim, panel.trimSlider);
        panel.trimSlider.setValue (panel.trimSlider.getValue(), juce::dontSendNotification);
    }
    panel.onUpdate = [this] (LoudnessPanel& p) { feedLoudnessPanel (p); };
    panel.onMeterReferenceChanged = [this] (bool want51)
    {
        processor.setMeterReference51 (want51);
        processor.requestHostNotify();
    };
    panel.onReset = [this] (LoudnessPanel::ResetTarget target) { resetMeter (target); };
    panel.onMatchToTrim = [this] { applyMatchToTrim(); };
}

void PluginEditor::applyMeterReference()
{
    // Only a stored 1 selects the 5.1 reference; missing or non-numeric text parses as 0. When the
    // processor returns false, the parsed number is written to the extra values here.
    const auto stored = processor.readExtra (ids::extraElement, ids::meterRef51Key).toString().getIntValue();
    if (! processor.setMeterReference51 (stored == 1))
        processor.setExtraValue (stored, ids::meterRef51Key, ids::extraElement);
}

void PluginEditor::setInitialSize()
{
    designHeight = fullDesignHeight;
    const int width = initialWidth();
    setResizable (true, true);
    // The casts keep the ratio from being cut to a whole number by integer division.
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double)designWidth / (double)fullDesignHeight);
    updateSizeLimits();
    const auto size = sizeForWidth (width);
    // Comes last, so the layout it triggers runs with the aspect ratio and limits already set.
    setSize (size.getWidth(), size.getHeight());
}

void PluginEditor::dropButtonFocus (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setWantsKeyboardFocus (false);
        // Descends into buttons as well, and hidden children are included.
        dropButtonFocus (*child);
    }
}

//==============================================================================
void PluginEditor::refreshTheme()
{
    lookAndFeel.applyThemeColours();
    // The palette is a snapshot of the theme, so it is rebuilt here and copied to the shared
    // current one before the bank repaints with it.
    palette = UiPalette::fromTheme (boreaTheme);
    UiPalette::current() = palette;
    if (bankBar != nullptr)
        bankBar->repaint();
    if (bankBrowser != nullptr)
    {
        applyPaletteFor (bankBrowser.get());
        bankBrowser->applyThemeColours();
        bankBrowser->sendLookAndFeelChange();
        bankBrowser->repaint();
    }
    // A hidden editor skips the repaint, since it is painted when shown.
    if (isVisible())
        repaint();
}

void PluginEditor::applyQuorIntensity (float intensity)
{
    // Intensity 100 gives an offset of 0.2475, which lifts level 0.3 to 0.5475, just below the
    // ramp's 0.55 stop. Intensity 0 leaves the levels as they are.
    quorTheme.setIntensityOffset (juce::jlimit (-1.0f, 1.0f, intensity / 100.0f * 0.2475f));
}
