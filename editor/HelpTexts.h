#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every help line the window can show, created once when the module loads and never changed.
// UTF-8: the dashes, minus signs and middle dot are real characters, and the double spaces of the
// second engine's lines belong to the texts. Being namespace-scope objects, they are not to be read
// from another file's static initialisers.
namespace helptexts
{
// Header bar
extern const juce::String title;
extern const juce::String headerHelpMenu;
extern const juce::String themeSwitch;
extern const juce::String brightness;
extern const juce::String channelLayout;

// Key Link button (the four pieces compose the pooling lines)
extern const juce::String keyLinkOff;
extern const juce::String keyLinkRateMismatch;
extern const juce::String keyLinkAlone;
extern const juce::String keyLinkPoolingStart;
extern const juce::String keyLinkPoolingEnd;
extern const juce::String keyLinkNotPoolingStart;
extern const juce::String keyLinkNotPoolingEnd;

// Help line and bank bar
extern const juce::String helpLineWelcome;
extern const juce::String helpLineTurnOff;
extern const juce::String bankBar;

// Loudness panel rows, in row order, then the apply-trim button
extern const juce::String loudnessPeakOut;
extern const juce::String loudnessCorrelation;
extern const juce::String loudnessGrSlow;
extern const juce::String loudnessGrFast;
extern const juce::String loudnessGrMax;
extern const juce::String loudnessTrim;
extern const juce::String loudnessTrimPeak;
extern const juce::String loudnessTpMax;
extern const juce::String loudnessIntegrated;
extern const juce::String loudnessDrift;
extern const juce::String loudnessMatch;
extern const juce::String loudnessShortTerm;
extern const juce::String loudnessMomentary;
extern const juce::String loudnessRange;
extern const juce::String loudnessPlr;
extern const juce::String loudnessReset;
extern const juce::String loudnessLfePeak;
extern const juce::String loudnessTpOut;
extern const juce::String loudnessReference;
extern const juce::String loudnessGroupIntegrated;
extern const juce::String loudnessGroupTpMax;
extern const juce::String loudnessGroupRange;
extern const juce::String loudnessApplyTrim;

// Gain-reduction strip and input meter
extern const juce::String grStripHistory;
extern const juce::String inputMeterPeak;

// Knobs GAIN to CEILING
extern const juce::String knobGain;
extern const juce::String knobComposure;
extern const juce::String knobGrip;
extern const juce::String knobEnergy;
extern const juce::String knobForesight;
extern const juce::String knobCeiling;

// Borea utility row
extern const juce::String skyTau;
extern const juce::String boreaSlots;
extern const juce::String boreaCopyToA;
extern const juce::String boreaCopyToB;
extern const juce::String boreaMatch;
extern const juce::String bypass;

// Quor top strip
extern const juce::String quorHelpMenu;
extern const juce::String quorIntensity;
extern const juce::String quorChannelFormat;

// Drive dial zones
extern const juce::String driveZeroLine;
extern const juce::String driveSignalArc;
extern const juce::String driveClipRingDepth;
extern const juce::String driveClipRingDark;
extern const juce::String driveNoDrive;
extern const juce::String drivePush;

// Flavour segments
extern const juce::String flavorVintage;
extern const juce::String flavorModern;
extern const juce::String flavorSharp;

// Readout panel
extern const juce::String readoutReset;
extern const juce::String readoutClipDepthAlarm;
extern const juce::String readoutTpMaxAlarm;
extern const juce::String readoutLufsAlarm;
extern const juce::String readoutPanel;
extern const juce::String readoutAlarm;
extern const juce::String readoutAlarmLight;
extern const juce::String readoutPkIn;
extern const juce::String readoutClipDepth;
extern const juce::String readoutClipPercent;
extern const juce::String readoutTrim;
extern const juce::String readoutTp;
extern const juce::String readoutTpMax;
extern const juce::String readoutLufsI;
extern const juce::String readoutDrift;
extern const juce::String readoutMatch;
extern const juce::String readoutLra;
extern const juce::String readoutLfePeak;
extern const juce::String readoutClipBalance;

// Trim knob
extern const juce::String trimKnob;

// Quor utility row
extern const juce::String quorSlots;
extern const juce::String quorCopy;
extern const juce::String quorMatch;

// Engine buttons
extern const juce::String k47In;
extern const juce::String k48In;

// The pooling lines carry the number of other linked instances.
juce::String keyLinkPooling (int otherInstances);
juce::String keyLinkNotPooling (int otherInstances);

// The help menu's two page-switch rows.
extern const juce::String menuFirstPage;
extern const juce::String menuGuidesPage;
} // namespace helptexts

/** Every text the help line may ever show, with the widest counts the Key Link lines carry;
    only its largest measure matters, so the order is free. No entry is empty. */
juce::StringArray collectHelpTexts();

/** The help line of a help-menu item by its id; empty for ids without one. */
juce::String helpTextForMenuItem (int id);

/** Set by an editor, read by the bank browser: whether help lines are on. Empty until an editor
    installs it; the installed function must not refer to any editor. */
std::function<bool()>& tooltipEnabledSource();
