#pragma once

#include "WidgetTestSupport.h"
#include "processor/Identifiers.h"
#include "widgets/BoreaUtilityRow.h"
#include "widgets/QuorUtilityRow.h"

#include <memory>
#include <vector>

// Both utility rows over a real processor, wired as the editor wires them: the hooks switch and
// copy the processor's compare slots, then refresh both rows.
namespace utilitytest
{
inline const juce::String aToB (juce::CharPointer_UTF8 ("A\xe2\x86\x92"
                                                        "B"));
inline const juce::String bToA (juce::CharPointer_UTF8 ("B\xe2\x86\x92"
                                                        "A"));

struct Rows
{
    explicit Rows (PhosphorThemeType type = PhosphorThemeType::amber, int boreaHeight = 30) : host (type)
    {
        processor->flushPendingSlotSeed();
        host.hold (borea, {0, 0, 300, boreaHeight});
        host.hold (quor, {0, 40, 400, 24});
        wireHooks();
    }

    void wireHooks()
    {
        borea.onSlotSwitch = quor.onSlotSwitch = [this] (int slot)
        {
            switches.push_back (slot);
            slots().switchTo (slot);
            refreshBoth();
        };
        borea.onCopy = quor.onCopy = [this]
        {
            ++copies;
            slots().copyCurrentToOther();
            refreshBoth();
        };
        borea.onHoverHelp = [this] (const juce::String& text) { boreaTexts.add (text); };
        quor.onHoverHelp = [this] (const juce::String& text) { quorTexts.add (text); };
    }

    void refreshBoth()
    {
        borea.refreshSlotButtons();
        quor.refreshSlotButtons();
    }

    ABSlots& slots() { return processor->abSlots; }

    /** Both slots hold the live settings: the identical-slots case. */
    void fillBothEqual()
    {
        slots().seedBoth ("INIT");
        refreshBoth();
    }

    /** The current slot takes a changed GAIN, so the two differ. */
    void changeCurrentSlot (float gainDb = 3.0f)
    {
        testsupport::setPlain (*processor, ids::gain, gainDb);
        slots().storeCurrent ("INIT");
    }

    std::unique_ptr<PluginProcessor> processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    widgettest::ThemedParent host;
    BoreaUtilityRow borea{host.theme, processor->getParameterState(), processor->abSlots};
    QuorUtilityRow quor{host.theme, processor->getParameterState(), processor->abSlots};
    std::vector<int> switches;
    int copies = 0;
    juce::StringArray boreaTexts, quorTexts;
};

/** A press and a release in the middle of a button, as JUCE's dispatch delivers them. */
inline void click (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    auto& target = static_cast<juce::Component&> (button);
    target.mouseDown (widgettest::mouseEvent (button, centre, widgettest::leftButton));
    target.mouseUp (widgettest::mouseEvent (button, centre, {}));
}

/** Pixel colour of a theme level, within a small tolerance, opaque. */
inline bool isLevel (juce::Colour pixel, juce::Colour level, int tolerance = 3)
{
    return pixel.getAlpha() == 255 && std::abs (pixel.getRed() - level.getRed()) <= tolerance &&
           std::abs (pixel.getGreen() - level.getGreen()) <= tolerance &&
           std::abs (pixel.getBlue() - level.getBlue()) <= tolerance;
}
} // namespace utilitytest
