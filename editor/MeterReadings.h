#pragma once

#include "widgets/ReadoutPanel.h"

#include <juce_core/juce_core.h>

class PluginProcessor;

// What the editor's meter feeds read from the processor in one go, and the pure steps that
// turn those values into what the widgets show. Message thread only.
namespace meterfeed
{
/** Engine K48's page: the published readouts and the Match inputs. */
struct QuorReadings
{
    bool running = false;
    float dialPeak = -140.0f, dialClipDepth = 0.0f;
    float inputPeak = -140.0f, clipDepth = 0.0f, clipPercent = 0.0f, truePeak = -140.0f, truePeakMax = -140.0f;
    float integrated = -100.0f, range = 0.0f, lfePeak = -140.0f;
    float clipBalanceFront = 0.0f, clipBalanceSurround = 0.0f, clipBalanceHeight = 0.0f;
    bool valid = false;
    float quorTrim = 0.0f;
    float inputShortTerm = -100.0f, outputShortTerm = -100.0f, referenceDifference = 0.0f;
    bool matchOn = false;
};

/** Engine K47's loudness panel, the header's layout and Key Link fields and the knob marks. */
struct BoreaReadings
{
    juce::String layoutName{"STEREO"};
    bool hasLfe = false;
    bool running = false;
    float integrated = -140.0f, shortTerm = -140.0f, momentary = -140.0f, range = 0.0f;
    bool groupShown = false, groupSecond = false;
    float groupIntegrated = -140.0f, groupTruePeakMax = -140.0f, groupRange = 0.0f;
    bool reference51Allowed = false, reference51 = false;
    float foldDownTruePeak = -140.0f, outputPeak = -140.0f, truePeakMax = -140.0f, peakAfterTrim = -140.0f;
    float lfePeak = -140.0f, correlation = 1.0f;
    float grSustained = 0.0f, grFast = 0.0f, grMax = 0.0f;
    bool over = false;
    float inputShortTerm = -140.0f, matchOffset = 0.0f, integratedDifference = 0.0f;
    juce::int64 outputGated = 0, inputGated = 0;
    bool matchOn = false;
    float matchDrift = 0.0f;
    bool linkOn = false, rateMismatch = false, pooling = false;
    int linkedSlots = 0;
    double foresight = 0.0;
    bool gainHighlight = false;
};

QuorReadings readQuor (PluginProcessor& processor);
BoreaReadings readBorea (PluginProcessor& processor);

/** In minus out short-term loudness when both are above the floor, else NaN. */
float liveDifference (float in, float out, float floor) noexcept;

/** The readout panel's record for one tick. */
ReadoutPanel::Values readoutValues (const QuorReadings& readings) noexcept;

/** The first engine's MATCH/DRIFT value (NaN for none). */
float boreaMatchValue (const BoreaReadings& readings) noexcept;

/** The "→ TRIM" button's next state for a match suggestion of t dB: on from -0.1, off from -0.02. */
bool nextTrimSuggestion (bool shown, float t) noexcept;
} // namespace meterfeed
