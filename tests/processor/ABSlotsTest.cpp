/*
 * Drives the two compare slots of one processor through storing, switching, copying, renames and
 * restores. The live parameters and current preset reference are shared state: switchTo records
 * them into the slot being left, then applies a filled target, while an empty target takes a copy.
 * A slot also carries a name, a preset reference and an optional baseline, which valuesOf reports
 * in place of the captured values. What a slot holds therefore depends on which one was current
 * when the live state changed.
 */
#include "StateTestSupport.h"
#include "store/BankTestSupport.h"

using namespace statetest;
using testsupport::makeProcessor;
using testsupport::setPlain;

namespace
{
constexpr auto aax = juce::AudioProcessor::wrapperType_AAX; // no start-up Default: the slots start empty
const juce::String ext { ".K4748Preset" };

// The members must keep this order: p dereferences processor and slots refers into p, and members
// initialise from top to bottom.
struct CompareSlots : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeProcessor (aax);
    PluginProcessor& p = *processor;
    ABSlots& slots = p.abSlots;
};
} // namespace

TEST_F (CompareSlots, InvalidOrUnchangedTargetsChangeNothing)
{
    slots.storeCurrent ("A");
    // 0 is the current slot and the others lie outside the pair 0 and 1. switchTo returns 0 when
    // it did nothing, 1 when it filled an empty slot and 2 when it applied a filled one.
    for (int target : { 0, 2, -1, 7 })
    {
        SCOPED_TRACE (target);
        EXPECT_EQ (slots.switchTo (target), 0);
        EXPECT_EQ (slots.getCurrent(), 0);
        EXPECT_FALSE (slots.isFilled (1));
        EXPECT_EQ (slots.getName (1), "INIT");
    }
}

TEST_F (CompareSlots, AnEmptyTargetBecomesACopyAndAFilledOneIsApplied)
{
    banktest::BankFolder bank;
    const auto pad = bank.file ("Pad" + ext);
    p.setCurrentPresetWithTime (pad, "Pad", 111);
    setPlain (p, "nv_k47_gain_s", 3.0f);
    slots.storeCurrent ("Pad");

    // B never stored: it copies A, name and all, and nothing moves.
    const auto before = normalisedValues (p);
    EXPECT_EQ (slots.switchTo (1), 1);
    EXPECT_EQ (normalisedValues (p), before);
    EXPECT_EQ (slots.getCurrent(), 1);
    EXPECT_EQ (slots.getName (1), "Pad");
    EXPECT_EQ (slots.getSlot (1).values, slots.getSlot (0).values);
    EXPECT_EQ (slots.getPresetRef (1), (LoadedPresetRef { pad.getFullPathName(), "Pad", 111 }));

    // On B the user changes Gain and loads another preset reference; Bypass and an extra change too.
    setPlain (p, "nv_k47_gain_s", -2.0f);
    p.setCurrentPresetWithTime (bank.file ("Lead" + ext), "Lead", 222);
    p.setFallbackPreset (bank.file ("Lost" + ext), "Lead");
    setPlain (p, "nv_k4748_bypass_btn", 1.0f);
    p.setExtraValue (-12, "nv_k47_grstrip_maxrange", "EXTRA");

    // B was not stored explicitly: leaving it is what captures Gain -2 and the Lead reference,
    // before A's Gain 3 is applied.
    EXPECT_EQ (slots.switchTo (0), 2);
    EXPECT_FLOAT_EQ (plain (p, "nv_k47_gain_s"), 3.0f);
    EXPECT_EQ (p.getCurrentPresetRef(), (LoadedPresetRef { pad.getFullPathName(), "Pad", 111 }));
    EXPECT_EQ (plain (p, "nv_k4748_bypass_btn"), 1.0f) << "a switch never touches Bypass";
    EXPECT_EQ (p.getExtraValue ("nv_k47_grstrip_maxrange"), "-12") << "nor the extra state";
    EXPECT_EQ (p.getFallbackPresetPath(), "") << "the name changed, so the fallback is not shown";

    // B kept what was live when it was left.
    EXPECT_FLOAT_EQ (slots.getSlot (1).values.at ("nv_k47_gain_s"), -2.0f);
    // Bypass is missing from the record itself, so applying the slot later has no value to write
    // over the live one.
    EXPECT_EQ (slots.getSlot (1).values.count ("nv_k4748_bypass_btn"), 0u);
    EXPECT_TRUE (slots.getSlot (1).extras.empty());
    EXPECT_EQ (slots.getPresetRef (1), (LoadedPresetRef { bank.file ("Lead" + ext).getFullPathName(), "Lead", 222 }));

    EXPECT_EQ (slots.switchTo (1), 2);
    EXPECT_FLOAT_EQ (plain (p, "nv_k47_gain_s"), -2.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Lead");
    EXPECT_EQ (plain (p, "nv_k4748_bypass_btn"), 1.0f);
}

TEST_F (CompareSlots, CopyingFillsTheOtherSlotAndLeavesTheCurrentRecord)
{
    setPlain (p, "nv_k47_grip_s", 20.0f);
    slots.storeCurrent ("Low");
    // Three Grip values keep the sources apart: 20 in the record, 25 in the baseline and 80 live.
    slots.setCurrentBaseline ({ { "nv_k47_grip_s", 25.0f } });
    // A copy by value, so the later comparison can see a change made to the slot in between.
    const auto stored = slots.getSlot (0);

    setPlain (p, "nv_k47_grip_s", 80.0f);
    p.setCurrentPresetWithTime ({}, "Live", 5);
    // The copy takes its values and preset reference from the live state, but its name and
    // baseline from the current slot.
    slots.copyCurrentToOther();

    EXPECT_TRUE (slots.isFilled (1));
    EXPECT_FLOAT_EQ (slots.getSlot (1).values.at ("nv_k47_grip_s"), 80.0f);
    EXPECT_EQ (slots.getName (1), "Low");
    EXPECT_EQ (slots.valuesOf (1), slots.valuesOf (0));
    EXPECT_EQ (slots.getPresetRef (1).name, "Live");
    EXPECT_EQ (slots.getSlot (0).values, stored.values) << "the current slot's record is not touched";
    EXPECT_EQ (slots.getCurrent(), 0);
    EXPECT_TRUE (slots.slotsDiffer());
    EXPECT_FALSE (slots.slotsMatch());
}

TEST_F (CompareSlots, DiffersFromCurrentUsesARelativeToleranceOfTheSlotValue)
{
    EXPECT_FALSE (slots.differsFromCurrent (p.snapshotParameters())) << "no other slot yet";

    setPlain (p, "nv_k47_composure_s", 100.0f);
    setPlain (p, "nv_k47_gain_s", 0.5f);
    setPlain (p, "nv_k48_drive_s", 0.0f);
    setPlain (p, "nv_k47_ceiling_s", -24.0f);
    slots.storeCurrent ("A");
    slots.copyCurrentToOther(); // B holds the same values; A stays current

    const auto& other = slots.getSlot (1).values;
    struct Case
    {
        const char* id;
        // Offset from the slot's value, signed and counted in tolerances: a size below 1 must pass
        // as equal, above 1 as different.
        double multipleOfThreshold;
        bool differs;
    };
    const Case cases[] = {
        { "nv_k47_composure_s", 0.5, false }, { "nv_k47_composure_s", 2.0, true }, { "nv_k47_gain_s", 0.5, false },
        { "nv_k47_gain_s", -2.0, true },      { "nv_k48_drive_s", 0.9, false },    { "nv_k48_drive_s", 1.2, true },
        { "nv_k47_ceiling_s", -0.5, false },  { "nv_k47_ceiling_s", 2.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " x" + juce::String (c.multipleOfThreshold));
        const double x = other.at (c.id);
        // For -24 the threshold is 24 * 0.00001 = 0.00024, so a multiple of 2 gives -23.99952 and
        // differs. For 0 the floor of 1 applies and the threshold is 0.00001.
        const double threshold = std::max (std::abs (x), 1.0) * 1.0e-5;
        auto values = other;
        values[c.id] = (float) (x + c.multipleOfThreshold * threshold);
        EXPECT_EQ (slots.differsFromCurrent (values), c.differs);
    }

    // The tolerance is 1e-5 of the value, at least 1e-5: 100.0005 is within 100's 0.001,
    // 0.50002 is past 0.5's 0.00001.
    EXPECT_FALSE (slots.differsFromCurrent ({ { "nv_k47_composure_s", 100.0005f } }));
    EXPECT_TRUE (slots.differsFromCurrent ({ { "nv_k47_gain_s", 0.50002f } }));
    // Ids on one side only do not count.
    EXPECT_FALSE (slots.differsFromCurrent ({ { "no_such", 5.0f } }));
    EXPECT_TRUE (slots.slotsMatch());
}

TEST_F (CompareSlots, PresetReferencesFollowRenamesAndMoves)
{
    banktest::BankFolder bank;
    const auto warm = bank.file ("Mix/Warm" + ext);
    const auto inside = bank.file ("Mix/Deep/Pad" + ext);

    p.setCurrentPresetWithTime (warm, "Warm", 100);
    slots.storeCurrent ("Warm");
    slots.copyCurrentToOther();
    slots.switchTo (1);
    p.setCurrentPresetWithTime (warm, "Warm", 100);
    slots.switchTo (0);
    // Both slots now remember Warm; B is shown under a name of its own.
    slots.switchTo (1);
    // Only the slot's name changes; its reference still says Warm, which the rename below relies
    // on.
    slots.storeCurrent ("My compare");
    slots.switchTo (0);

    {
        const juce::ScopedLock sl (p.presetStateLock);
        // Both references take the new path, name and time 200, but a slot's own name changes only
        // where it was still Warm.
        slots.updatePresetRef (warm.getFullPathName(), bank.file ("Mix/Hot" + ext).getFullPathName(), "Hot", 100, 200);
    }
    EXPECT_EQ (slots.getName (0), "Hot");
    EXPECT_EQ (slots.getName (1), "My compare");
    for (int i : { 0, 1 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (slots.getPresetRef (i), (LoadedPresetRef { bank.file ("Mix/Hot" + ext).getFullPathName(), "Hot", 200 }));
    }

    // A folder rename re-points a path inside it and leaves the name and time.
    p.setCurrentPresetWithTime (inside, "Pad", 300);
    slots.switchTo (1);
    slots.switchTo (0); // B keeps Mix/Hot, A now Mix/Deep/Pad
    // The folder is given as MIX while the stored paths say Mix, so the match must ignore case.
    // The part after the folder, such as Deep/Pad, is kept.
    p.presetMoved (bank.file ("MIX"), bank.file ("Mixes"));
    EXPECT_EQ (slots.getPresetRef (0), (LoadedPresetRef { bank.file ("Mixes/Deep/Pad" + ext).getFullPathName(), "Pad", 300 }));
    EXPECT_EQ (slots.getPresetRef (1).path, bank.file ("Mixes/Hot" + ext).getFullPathName());

    // A path merely starting with the same letters is no path inside the folder.
    slots.movePresetPaths (bank.file ("Mixe").getFullPathName(), bank.file ("Other").getFullPathName());
    // Plain prefix replacement would turn Mixes/Hot into Others/Hot; the match has to end at a
    // folder boundary.
    EXPECT_EQ (slots.getPresetRef (1).path, bank.file ("Mixes/Hot" + ext).getFullPathName());
}

TEST_F (CompareSlots, ValuesOfClampsTheSlotNumber)
{
    slots.setBothBaselines ({ { "nv_k47_grip_s", 1.0f } });
    slots.switchTo (1);
    slots.setCurrentBaseline ({ { "nv_k47_grip_s", 2.0f } });

    // Comparing addresses shows that valuesOf returns a reference to the nearest slot's own map:
    // -3 gives slot 0 and 7 gives slot 1.
    EXPECT_EQ (&slots.valuesOf (-3), &slots.valuesOf (0));
    EXPECT_EQ (&slots.valuesOf (7), &slots.valuesOf (1));
    EXPECT_FLOAT_EQ (slots.valuesOf (-1).at ("nv_k47_grip_s"), 1.0f);
    EXPECT_FLOAT_EQ (slots.valuesOf (2).at ("nv_k47_grip_s"), 2.0f);
}

TEST_F (CompareSlots, SeedingAfterARestoreKeepsADifferentComparison)
{
    // The other slot holds the live values within the tolerance: both slots take the restore.
    slots.seedBoth ("Old");
    p.seedAbSlots ("Restored", { { "nv_k47_grip_s", 33.0f } }, p.snapshotParameters());
    EXPECT_EQ (slots.getName (0), "Restored");
    EXPECT_EQ (slots.getName (1), "Restored");
    EXPECT_FLOAT_EQ (slots.valuesOf (1).at ("nv_k47_grip_s"), 33.0f);

    // It differs: only the current slot takes it, with the baseline when there is one.
    setPlain (p, "nv_k47_grip_s", 90.0f);
    // Puts Grip 90 in slot 1's record. The live value then moves to 10, far beyond the tolerance
    // of 0.0009, so the second restore must leave slot 1 alone.
    slots.copyCurrentToOther();
    setPlain (p, "nv_k47_grip_s", 10.0f);
    p.seedAbSlots ("Again", {}, p.snapshotParameters());
    EXPECT_EQ (slots.getName (0), "Again");
    EXPECT_EQ (slots.getName (1), "Restored");
    EXPECT_FLOAT_EQ (slots.getSlot (1).values.at ("nv_k47_grip_s"), 90.0f);
    // The earlier baseline of 33 must be gone too: an empty baseline replaces it, and valuesOf
    // falls back to the captured 10.
    EXPECT_FLOAT_EQ (slots.valuesOf (0).at ("nv_k47_grip_s"), 10.0f) << "no baseline: the captured values";
}
