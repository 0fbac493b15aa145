// Gallery pages of the second engine's page at 533 x 518: the DRIVE dial at several levels,
// clip depths and drives, each flavour, the TRIM knob, the readout panel in its states and
// layouts, and the INTENSITY strip.
#include "Gallery.h"
#include "editor/PhosphorLookAndFeel.h"
#include "processor/Identifiers.h"
#include "support/ProcessorFixtures.h"
#include "widgets/DriveDial.h"
#include "widgets/FlavorSelector.h"
#include "widgets/QuorTopStrip.h"
#include "widgets/ReadoutPanel.h"

namespace
{
struct PageState
{
    // Has no default and is kept as a bare pointer, so every state must set it, and to text that
    // lives as long as the program, such as a literal.
    const char* caption;
    // The defaults make a silent page. Going by the captions used below, flavor 0 is VINTAGE, 1 is
    // MODERN and 2 is SHARP.
    float peak = -140.0f, clip = 0.0f, drive = 0.0f, flavor = 1.0f, trim = 0.0f, intensity = 55.0f;
    ReadoutPanel::Values values{};
    bool hasLfe = false, hasGroups = false, hasHeight = false, flash = false;
};

// The same set of readings in a calm and an alarmed version. The three balance shares add up to
// 100: 62.5 + 25 + 12.5. The trim given here does not reach the screen, because quorPage replaces
// it.
ReadoutPanel::Values liveValues (bool alarmed)
{
    ReadoutPanel::Values v;
    v.pkIn = alarmed ? 1.2f : -3.04f;
    v.clipDepth = alarmed ? 4.2f : 2.5f;
    v.clipPercent = alarmed ? 3.25f : 0.8f;
    v.trim = -2.0f;
    v.tp = alarmed ? 0.25f : -0.5f;
    v.tpMax = alarmed ? 0.8f : -0.3f;
    v.lufsI = alarmed ? -6.9f : -9.4f;
    v.lra = 4.6f;
    v.lfePeak = -12.3f;
    v.clipBalFront = 62.5f;
    v.clipBalSurround = 25.0f;
    v.clipBalHeight = 12.5f;
    v.match = 1.8f;
    v.matchHeld = alarmed;
    v.matchValid = true;
    v.valuesValid = true;
    return v;
}

juce::Image quorPage (PhosphorTheme& theme, const PageState& state)
{
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Parameters are written before the widgets exist, so the widgets start from these values.
    testsupport::setPlain (*processor, ids::drive, state.drive);
    testsupport::setPlain (*processor, ids::flavor, state.flavor);
    testsupport::setPlain (*processor, ids::quorTrim, state.trim);
    auto& parameters = processor->getParameterState();

    PhosphorLookAndFeel look (theme);
    juce::Component page;
    page.setLookAndFeel (&look);
    page.setSize (533, 518);

    juce::Image image (juce::Image::ARGB, 533, 518, true);
    {
        QuorTopStrip strip (theme);
        // The result of getParameter is dereferenced at once, so the ids must exist in the
        // processor. The widgets refer to its parameters and are therefore destroyed first, at the
        // end of this block.
        DriveDial dial (theme, *parameters.getParameter (ids::drive));
        FlavorSelector selector (theme, *parameters.getParameter (ids::flavor));
        // The layout flags are constructor arguments, so showing another layout takes a new panel.
        ReadoutPanel readout (theme, *parameters.getParameter (ids::quorTrim), state.hasLfe, state.hasGroups, state.hasHeight);

        strip.xOffset = 167;
        dial.xOffset = 72.0f;
        selector.xOffset = 72.0f;
        for (auto* c : std::initializer_list<juce::Component*>{&strip, &dial, &selector, &readout})
            page.addAndMakeVisible (c);
        // The dial and the selector stack in the left column, x 16 to 316. The readout takes x 332
        // to 517, which leaves 16 pixels between the columns and at the right edge. The space from
        // y = 450 down is free for the caption.
        strip.setBounds (0, 0, 533, 80);
        dial.setBounds (16, 80, 300, 300);
        selector.setBounds (16, 380, 300, 55);
        readout.setBounds (332, 80, 185, 370);

        // Intensity goes straight to the slider without notifying listeners; the other three
        // controls get their values from the processor.
        strip.intensitySlider.setValue (state.intensity, juce::dontSendNotification);
        dial.setPeakLevel (state.peak);
        dial.setClipDepth (state.clip);
        auto values = state.values;
        // The readout shows the trim as a gain change, so the sign is turned: a TRIM of 15 dB
        // reads as -15. Taking it from the page state keeps the knob and the readout in agreement.
        values.trim = -state.trim;
        readout.setValues (values);
        // Started after the values are set, so the flash plays over the final readings.
        if (state.flash)
            readout.startMatchFlash();

        juce::Graphics g (image);
        g.fillAll (theme.backgroundColour());
        gallery::paintAt (g, page);
        gallery::caption (g, theme, state.caption, {16, 470, 501, 40});
        page.removeAllChildren();
    }
    page.setLookAndFeel (nullptr);
    return image;
}

// Leaves the readout values, trim and intensity at their defaults, so these pages differ just in
// the dial and the flavour.
PageState dialState (const char* caption, float peak, float clip, float drive, float flavor)
{
    PageState s;
    s.caption = caption;
    s.peak = peak;
    s.clip = clip;
    s.drive = drive;
    s.flavor = flavor;
    return s;
}

std::vector<std::pair<juce::String, PageState>> pageStates()
{
    std::vector<std::pair<juce::String, PageState>> states;
    PageState initial;
    initial.caption = "initial: no signal, drive 0, MODERN, trim 0, intensity 55";
    states.push_back ({"quor-page-initial", initial});

    states.push_back ({"quor-dial-m40-clip0-drive0", dialState ("peak -40 dBFS, clip 0, drive 0 dB, VINTAGE", -40.0f, 0.0f, 0.0f, 0.0f)});
    states.push_back ({"quor-dial-m15-clip0-drive6", dialState ("peak -15 dBFS, clip 0, drive 6 dB, MODERN", -15.0f, 0.0f, 6.0f, 1.0f)});
    states.push_back ({"quor-dial-0-clip3-drive6", dialState ("peak 0 dBFS, clip 3 dB, drive 6 dB, SHARP", 0.0f, 3.0f, 6.0f, 2.0f)});
    states.push_back ({"quor-dial-p3-clip9-drive0", dialState ("peak +3 dBFS, clip 9 dB, drive 0 dB, VINTAGE", 3.0f, 9.0f, 0.0f, 0.0f)});

    for (const auto& [name, trim] : {std::pair<const char*, float>{"quor-trim-0p1", 0.1f}, {"quor-trim-15", 15.0f}, {"quor-trim-30", 30.0f}})
    {
        PageState s;
        // Chosen from literals instead of being formatted, as the caption is a bare pointer and a
        // temporary string would be gone before painting. 0.1 falls below 1, 15 below 20, and 30
        // takes the last text.
        s.caption = trim < 1.0f ? "TRIM 0.1 dB" : (trim < 20.0f ? "TRIM 15 dB" : "TRIM 30 dB (end dot lit)");
        s.trim = trim;
        s.values = liveValues (false);
        states.push_back ({name, s});
    }

    // The base for the other readout pages, which copy it and change one aspect, so an edit here
    // alters all of them.
    PageState normal;
    normal.caption = "readout: live values, no alarm";
    normal.values = liveValues (false);
    normal.peak = -6.0f;
    normal.clip = 2.5f;
    normal.drive = 4.0f;
    states.push_back ({"quor-readout-normal", normal});

    PageState alarmed = normal;
    alarmed.caption = "readout: CLIP DEPTH, TP MAX and LUFS-I alarmed, DRIFT held";
    // Replaces the readout values alone. The dial keeps the peak of -6 and the clip of 2.5 from
    // the normal page.
    alarmed.values = liveValues (true);
    states.push_back ({"quor-readout-alarmed", alarmed});

    PageState flashing = normal;
    flashing.caption = "readout: MATCH flashing";
    flashing.flash = true;
    states.push_back ({"quor-readout-flashing", flashing});

    PageState lfe = normal;
    lfe.caption = "readout: with LFE";
    lfe.hasLfe = true;
    states.push_back ({"quor-readout-lfe", lfe});

    PageState groups = normal;
    groups.caption = "readout: with groups, no height";
    groups.hasGroups = true;
    states.push_back ({"quor-readout-groups", groups});

    PageState all = normal;
    all.caption = "readout: with LFE, groups and height";
    // All three optional sections at once, which gives the readout its fullest layout.
    all.hasLfe = all.hasGroups = all.hasHeight = true;
    states.push_back ({"quor-readout-lfe-groups-height", all});

    for (const auto& [name, intensity] : {std::pair<const char*, float>{"quor-intensity-0", 0.0f}, {"quor-intensity-100", 100.0f}})
    {
        PageState s;
        s.caption = intensity < 50.0f ? "INTENSITY 0" : "INTENSITY 100";
        s.intensity = intensity;
        states.push_back ({name, s});
    }
    return states;
}

struct QuorPages
{
    QuorPages()
    {
        // The state is copied into the lambda because the list from pageStates is gone once the
        // loop ends, while the page may be drawn much later.
        for (const auto& [name, state] : pageStates())
            registrations.emplace_back (name, [s = state] (PhosphorTheme& theme) { return quorPage (theme, s); });
    }
    // Keeps the registrations for as long as the program runs. The vector may move its elements as
    // it grows, so a Registration has to survive being moved or copied.
    std::vector<gallery::Registration> registrations;
};

// Building this one object registers the whole list during static initialisation, so a new page
// needs just an entry in pageStates.
const QuorPages quorPages;
} // namespace
