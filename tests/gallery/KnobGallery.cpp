// Gallery pages of the first engine's knob row, a knob with its editor open, and the menu and
// pill buttons in their three states.
#include "Gallery.h"
#include "editor/PhosphorLookAndFeel.h"
#include "processor/Identifiers.h"
#include "support/ProcessorFixtures.h"
#include "widgets/ControlsRow.h"
#include "widgets/PhosphorMenuButton.h"
#include "widgets/PhosphorPillButton.h"

namespace
{
struct RowValues
{
    // In the parameters' plain units, not normalised 0 to 1. The pages below fill these by
    // position, so the order here must match theirs.
    float gain, composure, grip, energy, foresight, ceiling;
};

// The row as the editor shows it: the editor's look-and-feel on its parent, the processor's tree.
juce::Image knobRow (PhosphorTheme& theme, const RowValues* values)
{
    // A fresh processor per page keeps parameter changes from carrying over. With null values
    // nothing is written to it, and the row shows the parameters' defaults. It is declared first
    // because the row works on its state and must be gone before it.
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    if (values != nullptr)
    {
        // Pairs point at the ids instead of copying the strings, and the loop follows the
        // pointers.
        const std::pair<const juce::String*, float> plain[] = {{&ids::gain, values->gain},
                                                               {&ids::composure, values->composure},
                                                               {&ids::grip, values->grip},
                                                               {&ids::energy, values->energy},
                                                               {&ids::foresight, values->foresight},
                                                               {&ids::ceiling, values->ceiling}};
        for (const auto& [id, value] : plain)
            testsupport::setPlain (*processor, *id, value);
    }

    // The look comes before the parent, so it is destroyed after it. JUCE expects a look-and-feel
    // to outlive the components that use it.
    PhosphorLookAndFeel look (theme);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.setSize (760, 84);

    juce::Image image (juce::Image::ARGB, 760, 84, true);
    {
        // The inner block ends the row's life while the look, the parent and the processor still
        // exist. It also closes the Graphics before the image is returned.
        ControlsRow row (theme, processor->getParameterState());
        // As a child the row inherits the parent's look-and-feel, so it has to be added before it
        // is painted.
        parent.addAndMakeVisible (row);
        row.setBounds (parent.getLocalBounds());
        row.gain.setHighlighted (true);
        row.foresight.setMarkerSource (120.0, true);

        juce::Graphics g (image);
        gallery::paintAt (g, row);
        // Detaches the row without deleting it; it is a local object and is destroyed at the end
        // of the block.
        parent.removeAllChildren();
    }
    parent.setLookAndFeel (nullptr);
    return image;
}

juce::Image knobRowDefaults (PhosphorTheme& theme)
{
    return knobRow (theme, nullptr);
}

juce::Image knobRowLow (PhosphorTheme& theme)
{
    // By position: gain -6, composure 20, grip 80, energy 35, foresight 48, ceiling -1.
    const RowValues values{-6.0f, 20.0f, 80.0f, 35.0f, 48.0f, -1.0f};
    return knobRow (theme, &values);
}

juce::Image knobRowExtremes (PhosphorTheme& theme)
{
    // Gain, composure and energy are set high while grip, foresight and ceiling are set low, so
    // knobs turned both ways share one picture.
    const RowValues values{12.0f, 100.0f, 0.0f, 100.0f, 0.0f, -24.0f};
    return knobRow (theme, &values);
}

// GAIN at 130 x 160 with its value editor open on "-3.5", wholly selected.
juce::Image knobEditor (PhosphorTheme& theme)
{
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Set before the row is built, so the label already reads the new gain when its editor opens.
    testsupport::setPlain (*processor, ids::gain, -3.5f);

    PhosphorLookAndFeel look (theme);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.setSize (300, 190);

    juce::Image image (juce::Image::ARGB, 300, 190, true);
    {
        ControlsRow row (theme, processor->getParameterState());
        parent.addAndMakeVisible (row);
        // The row is wider than the image, which does no harm as just two of its knobs are
        // painted. It is sized first, so that whatever layout it does then cannot undo the two
        // knob sizes set next.
        row.setBounds (0, 0, 900, 160);
        row.gain.setBounds (0, 0, 130, 160);
        row.energy.setBounds (150, 0, 130, 160);
        row.gain.label.showEditor();

        juce::Graphics g (image);
        g.fillAll (theme.backgroundColour());
        // With the row at 0, 0 a knob's position inside it is also its position on the page, so
        // gain lands at x = 0 and energy at x = 150.
        gallery::paintAt (g, row.gain);
        gallery::paintAt (g, row.energy);
        gallery::caption (g, theme, "editor open", {4, 170, 120, 16});
        gallery::caption (g, theme, "closed", {154, 170, 120, 16});
        // True discards the text in the editor, so closing it does not write a value back. This
        // happens after painting and while the processor is still alive.
        row.gain.label.hideEditor (true);
        parent.removeAllChildren();
    }
    parent.setLookAndFeel (nullptr);
    return image;
}

// Both shared buttons normal, hovered and down, at 1x and magnified (menu 4x, pill 2x).
juce::Image buttons (PhosphorTheme& theme)
{
    juce::Image image (juce::Image::ARGB, 420, 160, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());

    PhosphorMenuButton menu ("Menu", theme);
    PhosphorPillButton pill ("reset", theme);
    // paintButton is called directly below, without a parent or setBounds, so the size given here
    // is what the buttons have to draw to.
    menu.setSize (20, 16);
    pill.setSize (44, 16);

    const char* states[] = {"normal", "hovered", "down"};
    for (int i = 0; i < 3; ++i)
    {
        // At i = 0 both flags are false, which is the normal state.
        const auto highlighted = i == 1, down = i == 2;
        const auto x = 10 + i * 135;
        gallery::caption (g, theme, states[i], {x, 2, 120, 14});

        for (const auto scale : {1.0f, 4.0f})
        {
            const auto y = scale == 1.0f ? 18 : 40;
            {
                const juce::Graphics::ScopedSaveState state (g);
                // Scaling comes first and the translation after it, so x and y stay in page
                // pixels. The other way round, the 4x copy would also be moved four times as far.
                g.addTransform (juce::AffineTransform::scale (scale).translated ((float)x, (float)y));
                menu.paintButton (g, highlighted, down);
            }
            {
                const juce::Graphics::ScopedSaveState state (g);
                const auto pillX = scale == 1.0f ? x + 30 : x;
                // The magnified menu is 16 x 4 = 64 pixels high, so the pill goes 68 below its
                // top: 40 + 68 = 108. At twice its size it ends at 140, inside the 160 pixel page.
                // At 1x the two sit side by side instead.
                const auto pillY = scale == 1.0f ? y : y + 68;
                g.addTransform (
                    juce::AffineTransform::scale (scale == 1.0f ? 1.0f : 2.0f).translated ((float)pillX, (float)pillY));
                pill.paintButton (g, highlighted, down);
            }
        }
    }
    return image;
}

// Three registrations share knobRow through small wrappers, because a page function takes the
// theme and nothing else.
const gallery::Registration rowDefaults{"knob-row-default", knobRowDefaults};
const gallery::Registration rowLow{"knob-row-values", knobRowLow};
const gallery::Registration rowExtremes{"knob-row-extremes", knobRowExtremes};
const gallery::Registration editorOpen{"knob-editor", knobEditor};
const gallery::Registration buttonStates{"menu-pill-buttons", buttons};
} // namespace
