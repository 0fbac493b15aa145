/*
 * Checks what an editor picks up from stored values when it opens and what it writes back when it
 * closes. Each case first puts a preference, an extra value, a preset or a slot name in place and
 * only then calls open(), because the opening is what has to read it. A new EditorFixture per case
 * gives each stored value its own processor. Two tests also destroy the editor and look at the
 * processor afterwards, which outlives it.
 */
#include "EditorTestSupport.h"

#include "processor/Identifiers.h"
#include "store/EditorPreferences.h"

using editortest::EditorFixture;

TEST (EditorState, ThemePreferenceOpensGreenAndTheSecondHalfIsAlwaysGold)
{
    // Only a stored 1 selects green; 0, 2 and 7 all have to open amber.
    for (int stored : {0, 1, 2, 7})
    {
        SCOPED_TRACE (stored);
        EditorFixture f;
        {
            // The inner scope ends this object before the editor opens, so the theme has to travel
            // through the saved preferences and not through this instance.
            k4748p::EditorPreferences prefs;
            prefs.open();
            prefs.setGreenTheme (stored);
            prefs.saveIfNeeded();
        }
        auto& e = f.open();
        EXPECT_EQ (e.getBoreaTheme().getType(), stored == 1 ? PhosphorThemeType::green : PhosphorThemeType::amber);
        EXPECT_EQ (e.getQuorTheme().getType(), PhosphorThemeType::gold);
        EXPECT_FLOAT_EQ (e.getQuorTheme().fontScale, 0.8055987f);
        // The chrome palette follows the first half's theme.
        EXPECT_EQ (UiPalette::current(), UiPalette::fromTheme (e.getBoreaTheme()));
    }
}

TEST (EditorState, IntensityComesFromTheExtraValueOnlyInsideItsRange)
{
    // The accepted range is 0 to 100 with both ends included, and a refused value leaves 55. The
    // nan case matters because a test for "below 0 or above 100" is false for NaN and would let it
    // through.
    const std::vector<std::pair<juce::String, double>> cases = {
        {"", 55.0}, {"0", 0.0}, {"100", 100.0}, {"37.5", 37.5}, {"-1", 55.0}, {"100.5", 55.0}, {"abc", 55.0}, {"nan", 55.0}};
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EditorFixture f;
        if (text.isNotEmpty())
            f.processor->setExtraValue (text, ids::intensityKey, ids::extraElement);
        auto& e = f.open();
        EXPECT_DOUBLE_EQ (e.getQuorTopStrip().intensitySlider.getValue(), expected);
        // The percentage maps linearly onto the theme's offset: 37.5 gives 0.375 * 0.2475, about
        // 0.0928.
        EXPECT_NEAR (e.getQuorTheme().getIntensityOffset(), (float)(expected / 100.0 * 0.2475), 1.0e-6);
    }
}

TEST (EditorState, StoredStripRangeAppliesOnlyWhenNegative)
{
    for (const auto& [text, expected] : std::vector<std::pair<juce::String, int>>{{"-12", -12}, {"-6", -6}, {"6", 0}, {"x", 0}})
    {
        SCOPED_TRACE (text);
        EditorFixture f;
        // A strip built on its own supplies the default range, so the expectation follows that
        // default if it changes. An expected 0 in the table means that this default has to stay.
        const int before = [&]
        {
            PhosphorTheme theme;
            GRStrip strip (theme);
            return strip.getMaxRange();
        }();
        f.processor->setExtraValue (text, ids::grStripRangeKey, ids::extraElement);
        auto& e = f.open();
        EXPECT_EQ (e.getMeteringRegion().grStrip.getMaxRange(), expected < 0 ? expected : before);
    }
}

TEST (EditorState, FiveOneReferenceIsRefusedOnStereoAndTheStoredChoiceStays)
{
    EditorFixture f;
    f.processor->setExtraValue (1, ids::meterRef51Key, ids::extraElement);
    f.open();
    EXPECT_FALSE (f.processor->isMeterReference51());
    // Refusing the reference must not overwrite the stored 1.
    EXPECT_EQ (f.processor->getExtraValue (ids::meterRef51Key).getIntValue(), 1);
}

TEST (EditorState, BankBarNameFromTheSlotThenTheCurrentPresetElseInit)
{
    // A new processor names its slots after the start-up preset: empty them first.
    {
        EditorFixture f;
        f.processor->abSlots.storeCurrent ({});
        f.processor->setCurrentPreset (juce::File(), {});
        f.open();
        EXPECT_EQ (f.editor->getBankBar()->getShownName(), "INIT");
    }
    {
        EditorFixture f;
        f.processor->abSlots.storeCurrent ({});
        f.processor->setCurrentPreset (juce::File ("/nowhere/Warm.K4748Preset"), "Warm");
        f.open();
        EXPECT_EQ (f.editor->getBankBar()->getShownName(), "Warm");
        EXPECT_EQ (f.editor->getBankBrowser()->loadedName, "Warm");
    }
    {
        EditorFixture f;
        f.processor->setCurrentPreset (juce::File ("/nowhere/Warm.K4748Preset"), "Warm");
        f.processor->abSlots.storeCurrent ("Slot Name");
        f.open();
        // Both names are set here, which fixes the precedence: the slot's name wins over the
        // preset's.
        EXPECT_EQ (f.editor->getBankBar()->getShownName(), "Slot Name");
    }
}

TEST (EditorState, ClosingWritesTheShownNameIntoTheCurrentSlot)
{
    EditorFixture f;
    f.open().getBankBar()->setPresetName ("Kept");
    // Destroying the editor triggers the write, so the slot can only be read after this line.
    f.editor.reset();
    EXPECT_EQ (f.processor->abSlots.getName (f.processor->abSlots.getCurrent()), "Kept");
}

TEST (EditorState, AaxWrapperAppliesTheDefaultOnlyAtTheFirstOpen)
{
    EditorFixture f (juce::AudioProcessor::wrapperType_AAX);
    ASSERT_TRUE (f.processor->isFreshState());
    EXPECT_FALSE (f.processor->isStartupDefaultApplied());
    f.open();
    EXPECT_TRUE (f.processor->isStartupDefaultApplied());
    f.editor.reset();
    // A second open finds the state no longer fresh.
    EXPECT_FALSE (f.processor->isFreshState());
    // Taken between the two opens, so a default applied a second time would show up as a changed
    // parameter.
    const auto before = f.processor->snapshotParameters();
    f.open();
    EXPECT_EQ (f.processor->snapshotParameters(), before);
}

TEST (EditorState, EngineButtonsFollowTheirParametersAndCarryTheirHelp)
{
    EditorFixture f;
    auto& e = f.open();
    testsupport::setPlain (*f.processor, ids::k48In, 0.0f);
    EXPECT_FALSE (e.getK48InButton().getToggleState());
    // The synchronous notification runs the button's listeners before the call returns, so the
    // mirror can be read on the next line.
    e.getBypassButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (f.processor->getMirrors().bypass.load(), 0.5f);
    EXPECT_EQ (e.getK47InButton().helpText, e.getK47InButton().getTooltip());
    EXPECT_EQ (e.getK48InButton().helpText, "K48 IN -- QUOR engine in or out of the chain  lit when in");
    EXPECT_EQ (e.getBypassButton().helpText, "Toggle plugin processing on/off");
}
