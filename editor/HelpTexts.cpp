/*
 * Holds the wording of the help lines and hands it out in three ways: as named constants, through
 * functions that build a line from a number or look one up by menu id, and as one list for
 * measuring. The constants are built during static initialisation and only read afterwards.
 * collectHelpTexts draws on all the other sources, so a new line has to be added there as well as
 * defined. The on/off source at the end is separate from the texts: it is a single shared slot
 * holding a function that callers install and query.
 */
#include "editor/HelpTexts.h"

namespace helptexts
{
namespace
{
// A plain const char* with non-ASCII bytes would be read as Latin-1.
juce::String utf8 (const char* text)
{
    // The wrapper type selects the String constructor that decodes UTF-8. Without it the three
    // bytes of a dash would turn into three separate characters. The source file itself must stay
    // UTF-8 encoded for the literals to arrive intact.
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

// Header bar
const juce::String title = utf8 ("K4748 Tidewell · Borea stabilization into QUOR A/D clipping");
// A const object at namespace scope is private to its file by default. The extern declarations in
// the included header are what make these visible elsewhere, so a constant defined here without
// one there cannot be linked to.
const juce::String headerHelpMenu = utf8 ("Help Menu");
const juce::String themeSwitch = utf8 ("Switch between P1 green and P3 amber phosphor themes");
const juce::String brightness = utf8 ("Display brightness — adjust phosphor temperature");
const juce::String channelLayout = utf8 ("Channel layout Borea is currently processing");

// Key Link button (the four pieces compose the pooling lines)
const juce::String keyLinkOff =
    utf8 ("Key Link is OFF — click to link this instance's detector with the other linked Borea instances: one shared "
          "stabilization decision, each bus still limiting to its own Ceiling.");
// A complete line without a count, so it is listed directly in collectHelpTexts, unlike the four
// pieces below.
const juce::String keyLinkRateMismatch = utf8 ("Key Link inactive: linked instances run at different sample rates");
const juce::String keyLinkAlone = utf8 ("Key Link ON. No other linked instances found yet — turn it on in the other Borea "
                                        "instances too. Playback must be running to pool.");
// The trailing space belongs to the sentence: the number is appended directly after it, and
// nothing in keyLinkPooling adds a separator.
const juce::String keyLinkPoolingStart = utf8 ("Key Link: detectors linked with ");
const juce::String keyLinkPoolingEnd =
    utf8 (" other instance(s). One stabilization decision; each bus keeps its own ceiling. Click to turn off.");
const juce::String keyLinkNotPoolingStart = utf8 ("Key Link ON but NOT pooling: ");
// Starts with a space for the same reason, as the number comes directly before it. "instance(s)"
// lets one wording serve a count of 1 as well as larger ones.
const juce::String keyLinkNotPoolingEnd = utf8 (" other instance(s) are linked, but this one is not sharing their decision (it "
                                                "is running on its own). Playback must be running to pool.");

// Help line and bank bar
const juce::String helpLineWelcome = utf8 ("K4748 TIDEWELL. Hover over any control to see what it does.");
const juce::String helpLineTurnOff = utf8 ("Click here to turn these help lines off.");
const juce::String bankBar = utf8 ("Click to browse presets. Arrows step through them.");

// Loudness panel rows, in row order, then the apply-trim button
const juce::String loudnessPeakOut = utf8 ("Sample peak at the engine output");
// The dash and the minus before 1.0 are non-ASCII characters, so a search for a plain "-1.0" does
// not find this line, and the font used needs glyphs for both.
const juce::String loudnessCorrelation = utf8 ("Stereo correlation — +1.0 mono, 0 decorrelated, −1.0 out of phase");
const juce::String loudnessGrSlow = utf8 ("Sustained gain reduction — addressable with Composure");
const juce::String loudnessGrFast = utf8 ("Peak-catching gain reduction — addressable with Grip");
const juce::String loudnessGrMax = utf8 ("Peak gain reduction since last reset (click to reset)");
const juce::String loudnessTrim = utf8 ("Final output trim — use available headroom or pull down for delivery");
// Names the sample peak, while the next text names the true peak. The two can differ on the same
// signal, because the waveform between two samples can rise above both of them.
const juce::String loudnessTrimPeak =
    utf8 ("Sample peak after TRIM at the Borea output, before QUOR. Positive values mean it is above 0 dBFS.");
const juce::String loudnessTpMax =
    utf8 ("Inter-sample peak (true-peak) at the Borea output, before QUOR. Dot flashes above 0 dBFS. Click row to reset.");
const juce::String loudnessIntegrated = utf8 ("Integrated loudness — the headline number");
const juce::String loudnessDrift = utf8 ("How far the held match has drifted since press, short-term. Re-press to re-capture.");
// The sign follows input minus output: -20 LUFS in and -14 LUFS out give -6, the negative case the
// text describes. readoutMatch words the same difference for the other engine, so keep the two in
// step.
const juce::String loudnessMatch =
    utf8 ("Input minus output, integrated: negative when Borea is adding loudness. What MATCH captures if you press now.");
// The 3 seconds here and the 400 ms in the next text are the standard short-term and momentary
// windows of loudness metering, not free wording.
const juce::String loudnessShortTerm = utf8 ("Short-term loudness — 3 second window");
const juce::String loudnessMomentary = utf8 ("Momentary loudness — 400 ms window");
const juce::String loudnessRange = utf8 ("Loudness range — long-term dynamic spread");
// The ratio is a difference in decibels: a peak of -1 dB over an integrated loudness of -14 LUFS
// gives 13.
const juce::String loudnessPlr = utf8 ("Peak-to-loudness ratio — a measure of dynamics");
// Lists the readouts by their labels, so the list needs editing by hand when a label or the set of
// readouts changes.
const juce::String loudnessReset =
    utf8 ("Reset all time-integrated readouts (input peaks, LUFS, LRA, TP MAX, GR MAX, TRIM PEAK)");
const juce::String loudnessLfePeak = utf8 (
    "LFE channel sample peak. LFE bypasses the skyhook and is not stabilised; this is for monitoring only. Click row to reset.");
const juce::String loudnessTpOut = utf8 ("True-peak max-hold at plugin output, post-TRIM. Click to reset");
const juce::String loudnessReference =
    utf8 ("Measurement reference for LUFS and TP: current layout or 5.1 folddown for Atmos delivery");
const juce::String loudnessGroupIntegrated =
    utf8 ("Integrated loudness of the whole linked group. The program-level delivery number.");
const juce::String loudnessGroupTpMax = utf8 ("Highest true peak across all linked instances. Use RESET to clear.");
const juce::String loudnessGroupRange = utf8 ("Loudness range of the whole linked group.");
const juce::String loudnessApplyTrim = utf8 ("Commit the current loudness match into TRIM. One press applies once.");

// Gain-reduction strip and input meter
const juce::String grStripHistory = utf8 ("6 seconds of gain reduction history");
// The click described here affects a held peak, so the wording depends on the meter keeping its
// hold and its click action.
const juce::String inputMeterPeak = utf8 ("Input peak — sample peak with hold. Click to reset.");

// Knobs GAIN to CEILING
const juce::String knobGain = utf8 ("Allowed gain for the engine to use while keeping the audio stabilized.");
const juce::String knobComposure = utf8 ("How anchored the limiter feels — Dynamic to Composed");
const juce::String knobGrip = utf8 ("How tightly the limiter holds onto peaks — Loose to Tight");
const juce::String knobEnergy = utf8 ("How alive the output sounds — Calm to Energetic");
const juce::String knobForesight = utf8 ("How far ahead the limiter reads — Reactive to Anticipating");
const juce::String knobCeiling = utf8 ("Final true-peak output limit — output should land at this value");

// Borea utility row
const juce::String skyTau = utf8 ("Sky reference smoothing time (prototyping parameter)");
const juce::String boreaSlots = utf8 ("A/B slots. Click to switch. Not saved in presets.");
// Names the slot that is written to, not the one being copied. The pair therefore covers both
// directions, and swapping the two texts would tell the user the opposite of what happens.
const juce::String boreaCopyToA = utf8 ("Copies this setting into A.");
const juce::String boreaCopyToB = utf8 ("Copies this setting into B.");
// The compiler joins the adjacent literals before utf8 sees them. The space at the end of the
// first one keeps "and" and "hold" apart.
const juce::String boreaMatch = utf8 ("Equal-loudness BYPASS reference. Press during playback to capture the level match and "
                                      "hold it. DRIFT shows how far the match has moved; re-press to re-capture.");
const juce::String bypass = utf8 ("Toggle plugin processing on/off");

// Quor top strip
const juce::String quorHelpMenu = utf8 ("Help Menu");
// From here the engine's lines use two ASCII hyphens for a dash and two spaces between clauses.
// Tidying the spaces would change the measured widths. shortenHelpText expects such gaps and drops
// the empty word when a cut lands on one.
const juce::String quorIntensity = utf8 ("INTENSITY -- display brightness only  does not affect the sound");
const juce::String quorChannelFormat = utf8 ("Channel format -- current bus configuration");

// Drive dial zones
const juce::String driveZeroLine = utf8 ("0 dBFS -- the quor  anything above this line is shaped by the clipper");
const juce::String driveSignalArc = utf8 ("Signal arc -- peak level approaching the quor  0 dBFS is the quor itself");
// The 2-3 dB advice also appears in drivePush and readoutClipDepth, and the 3 dB limit in
// readoutClipDepthAlarm. These are separate literals, so a change to the recommendation has to be
// made in each of them.
const juce::String driveClipRingDepth = utf8 ("Clip ring -- how deep the signal is into the clipper  2-3 dB is a strong setting");
const juce::String driveClipRingDark = utf8 ("Clip ring -- dark until the signal crosses the quor, then shows the depth");
const juce::String driveNoDrive = utf8 ("DRIVE -- no drive added  a hot program is still clipped at its peaks");
// The Shift drag is described from the other side in trimKnob, which says that TRIM moves along
// with it. If the gesture changes, both texts do.
const juce::String drivePush = utf8 ("DRIVE -- push peaks into the clipper, aim 2-3 dB  Shift drag holds level");

// Flavour segments
const juce::String flavorVintage = utf8 ("VINTAGE -- asymmetric warmth and harmonic richness  reach for body and width");
const juce::String flavorModern = utf8 ("MODERN -- cleanest response, minimal coloration  reach for transparent loudness");
const juce::String flavorSharp = utf8 ("SHARP -- defined edge, presence and transient focus  reach for snap and energy");

// Readout panel
const juce::String readoutReset = utf8 ("reset -- clears all accumulating readouts at once");
const juce::String readoutClipDepthAlarm = utf8 ("CLIP DEPTH alarm -- clipping deeper than 3 dB  ease DRIVE back");
const juce::String readoutTpMaxAlarm = utf8 ("TP MAX alarm -- true-peak above 0 dBFS  check level and downstream chain");
// The -8 LUFS is part of the wording and is not computed from any constant here. Whoever moves the
// alarm limit must edit this text too; the same holds for the 3 dB and 0 dBFS in the two alarm
// texts above.
const juce::String readoutLufsAlarm = utf8 ("LUFS-I alarm -- loudness above -8 LUFS  check your delivery target");
const juce::String readoutPanel = utf8 ("Readout -- live clipper and output measurements  RESET clears the held values");
const juce::String readoutAlarm = utf8 ("Alarm -- a readout has exceeded its limits  check the readout panel");
const juce::String readoutAlarmLight = utf8 ("Alarm -- lights when any readout exceeds its threshold");
const juce::String readoutPkIn = utf8 ("PK IN -- peak level reaching the clipper after DRIVE");
const juce::String readoutClipDepth = utf8 ("CLIP DEPTH -- how far peaks go past the quor  2-3 dB strong, ease off past 3");
// The percent sign needs no doubling, as the text is decoded as it stands and does not pass
// through a format function here.
const juce::String readoutClipPercent = utf8 ("CLIP % -- share of the program touching the clipper  about 1% is normal");
const juce::String readoutTrim = utf8 ("TRIM -- attenuate the clipped output to set level, no change to the clipping");
const juce::String readoutTp = utf8 ("TP -- running true-peak at the output after TRIM");
const juce::String readoutTpMax = utf8 ("TP MAX -- highest true-peak since reset  keep at or below your ceiling");
const juce::String readoutLufsI = utf8 ("LUFS-I -- integrated loudness since reset  match to your delivery target");
// Says the same as loudnessDrift in this engine's punctuation. The two are separate strings, so
// rewording one leaves the other as it was.
const juce::String readoutDrift = utf8 ("DRIFT -- how far the held match has drifted since press  re-press to re-capture");
const juce::String readoutMatch = utf8 ("MATCH -- input minus output  what MATCH captures if you press now");
const juce::String readoutLra = utf8 ("LRA -- loudness range of the output  lower means more compressed dynamics");
const juce::String readoutLfePeak =
    utf8 ("LFE PEAK -- low-frequency channel level at the output  QUOR TRIM beyond DRIVE lowers it");
const juce::String readoutClipBalance = utf8 ("CLIP BAL -- clip spread across front, surround and height groups");

// Trim knob
const juce::String trimKnob = utf8 ("TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE");

// Quor utility row
const juce::String quorSlots = utf8 ("A|B -- compare two settings without losing either  click to switch slots");
const juce::String quorCopy = utf8 ("Copy -- duplicate the current slot's settings onto the other");
const juce::String quorMatch = utf8 ("MATCH -- equal-loudness bypass reference  press in playback, re-press to re-capture");

// Engine buttons
const juce::String k47In = utf8 ("K47 IN -- Borea engine in or out of the chain  lit when in");
// Differs from k47In only in the two names. Both say "lit when in", so the button light must mean
// that the engine is active, not bypassed.
const juce::String k48In = utf8 ("K48 IN -- QUOR engine in or out of the chain  lit when in");

// This and the next text belong to rows that helpTextForMenuItem does not cover, which is why they
// are named constants and collectHelpTexts adds them separately.
const juce::String menuFirstPage = utf8 ("Shows the first page again.");
const juce::String menuGuidesPage = utf8 ("Lists the one-page summary and the user guides.");

// Puts the decimal number between the two pieces: 3 gives "Key Link: detectors linked with 3 other
// instance(s)." and the rest. The count excludes the instance showing the line, and it is not
// range-checked, so 0 would be printed as 0.
juce::String keyLinkPooling (int otherInstances)
{
    return keyLinkPoolingStart + juce::String (otherInstances) + keyLinkPoolingEnd;
}

// Built in the same way for an instance that has links but does not share the decision: 2 gives
// "Key Link ON but NOT pooling: 2 other instance(s) are linked" and so on.
juce::String keyLinkNotPooling (int otherInstances)
{
    return keyLinkNotPoolingStart + juce::String (otherInstances) + keyLinkNotPoolingEnd;
}
} // namespace helptexts

// Builds a new array on each call, so the caller may change its copy freely. A line missing from
// it is not measured when a font height is fitted to the list, and could then be shortened on
// screen. The four Key Link pieces are left out on purpose because they are not shown alone.
// Identical texts, such as the two "Help Menu" entries, may appear twice, which does not alter the
// largest measure.
juce::StringArray collectHelpTexts()
{
    using namespace helptexts;

    // Title first, then every complete line; the Key Link pieces come in composed below.
    juce::StringArray texts{title,
                            headerHelpMenu,
                            themeSwitch,
                            brightness,
                            channelLayout,
                            keyLinkOff,
                            keyLinkRateMismatch,
                            keyLinkAlone,
                            helpLineWelcome,
                            helpLineTurnOff,
                            bankBar,
                            loudnessPeakOut,
                            loudnessCorrelation,
                            loudnessGrSlow,
                            loudnessGrFast,
                            loudnessGrMax,
                            loudnessTrim,
                            loudnessTrimPeak,
                            loudnessTpMax,
                            loudnessIntegrated,
                            loudnessDrift,
                            loudnessMatch,
                            loudnessShortTerm,
                            loudnessMomentary,
                            loudnessRange,
                            loudnessPlr,
                            loudnessReset,
                            loudnessLfePeak,
                            loudnessTpOut,
                            loudnessReference,
                            loudnessGroupIntegrated,
                            loudnessGroupTpMax,
                            loudnessGroupRange,
                            loudnessApplyTrim,
                            grStripHistory,
                            inputMeterPeak,
                            knobGain,
                            knobComposure,
                            knobGrip,
                            knobEnergy,
                            knobForesight,
                            knobCeiling,
                            skyTau,
                            boreaSlots,
                            boreaCopyToA,
                            boreaCopyToB,
                            boreaMatch,
                            bypass,
                            quorHelpMenu,
                            quorIntensity,
                            quorChannelFormat,
                            driveZeroLine,
                            driveSignalArc,
                            driveClipRingDepth,
                            driveClipRingDark,
                            driveNoDrive,
                            drivePush,
                            flavorVintage,
                            flavorModern,
                            flavorSharp,
                            readoutReset,
                            readoutClipDepthAlarm,
                            readoutTpMaxAlarm,
                            readoutLufsAlarm,
                            readoutPanel,
                            readoutAlarm,
                            readoutAlarmLight,
                            readoutPkIn,
                            readoutClipDepth,
                            readoutClipPercent,
                            readoutTrim,
                            readoutTp,
                            readoutTpMax,
                            readoutLufsI,
                            readoutDrift,
                            readoutMatch,
                            readoutLra,
                            readoutLfePeak,
                            readoutClipBalance,
                            trimKnob,
                            quorSlots,
                            quorCopy,
                            quorMatch,
                            k47In,
                            k48In};

    // One and 99 other instances: the widest numbers the lines can carry.
    for (const int count : {1, 99})
    {
        // A count of three digits would make a longer line than those measured here, so raise the
        // 99 if that many instances become possible.
        texts.add (keyLinkPooling (count));
        texts.add (keyLinkNotPooling (count));
    }

    // Ids without a line return an empty string. The first one, for id 2, is added, later ones
    // count as duplicates, and removeEmptyStrings takes it out below. The upper bound must follow
    // the highest case in helpTextForMenuItem: a new id 21 would not be collected.
    for (int id = 1; id <= 20; ++id)
        texts.addIfNotAlreadyThere (helpTextForMenuItem (id));

    texts.add (menuFirstPage);
    texts.add (menuGuidesPage);
    // Has to come after the loop over the ids, which can leave an empty entry. It also removes
    // strings made of white space alone.
    texts.removeEmptyStrings();
    return texts;
}

// Looks the id up in a fixed table with gaps, so the numbers must match the ids the menu gives its
// items. The literals are plain ASCII and convert directly; a text with other characters would
// need helptexts::utf8 around it.
juce::String helpTextForMenuItem (int id)
{
    switch (id)
    {
        case 1:
            return "Shows the version of K4748 Tidewell.";
        case 4:
            return "Opens a one-page summary in your web browser.";
        // Ids 8 to 13 run in pairs by language, English, German, then Japanese, with the screen
        // version on the even id and the paper version on the odd one after it.
        case 8:
            return "Opens the English user guide, for the screen.";
        case 9:
            return "Opens the English user guide, for paper.";
        case 10:
            return "Opens the German user guide, for the screen.";
        case 11:
            return "Opens the German user guide, for paper.";
        case 12:
            return "Opens the Japanese user guide, for the screen.";
        case 13:
            return "Opens the Japanese user guide, for paper.";
        case 14:
            return "Shows your saved files in the file browser.";
        case 15:
            return "New instances open at this size.";
        case 18:
            return "Shows a help line for the part under the mouse.";
        case 19:
            return "Shows the key and click moves for the controls.";
        case 20:
            return "Lets the mouse wheel turn the knobs and faders.";
        // An unknown id is not an error: the caller gets an empty string and can test for that.
        default:
            return {};
    }
}

// Returns a reference to the one stored function, so assigning through it replaces the function
// for every user in this module. Test it before calling, because calling an empty std::function
// throws std::bad_function_call.
std::function<bool()>& tooltipEnabledSource()
{
    // A static local is created on the first call, so the slot is ready whoever asks first, even
    // during static initialisation. It then lives until the module is unloaded, longer than any
    // single editor.
    static std::function<bool()> source;
    return source;
}
