/*
 * Checks how presets are captured from and applied to a processor, and which bookkeeping goes with
 * them. Applying a record sets parameters, the strip range extra, the current slot and the
 * baseline; next to these the processor keeps a reference to the current preset, a fallback path
 * and a single go-back point. Setting the current preset empties the fallback, so the tests set
 * the fallback afterwards. The go-back point has to follow renames and disappear with deletions,
 * which is tested on paths alone.
 */
#include "StateTestSupport.h"
#include "store/BankTestSupport.h"

#include <chrono>
#include <filesystem>

using namespace statetest;
using testsupport::makeProcessor;
using testsupport::setPlain;

namespace
{
// An AAX instance does not load the bank's Default by itself, so these tests start from plain
// parameter defaults and the name INIT.
constexpr auto aax = juce::AudioProcessor::wrapperType_AAX;
const juce::String ext { ".K4748Preset" };

/** What the host hears of parameter changes, per parameter index. */
struct HostEar : juce::AudioProcessorListener
{
    // A count appears with the first call for an index, so the size of a map is the number of
    // parameters heard. Reading with [] adds a zero entry; use count() to ask about a parameter
    // that should be silent.
    std::map<int, int> changes, begins, ends;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};

int indexOf (PluginProcessor& p, const juce::String& id)
{
    return testsupport::parameter (p, id).getParameterIndex();
}

// GoogleTest builds a new fixture for each test, so no state carries over. The reference must stay
// below the pointer, as members are initialised in the order of declaration.
struct PresetFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeProcessor (aax);
    PluginProcessor& p = *processor;
};
} // namespace

TEST_F (PresetFixture, CaptureTakesEveryStoredParameterSnappedWithTheCarriedExtras)
{
    setPlain (p, "nv_k4748_bypass_btn", 1.0f);
    setPlain (p, "nv_k47_match_btn", 1.0f);
    testsupport::parameter (p, "nv_k47_grip_s").setValueNotifyingHost (0.123456f); // between two steps
    // Two extras are set, but the capture below takes just the strip range; the other one must not
    // turn up in the record.
    p.setExtraValue (-8, "nv_k47_grstrip_maxrange", "EXTRA");
    p.setExtraValue (70, "nv_k48_intensity_s", "EXTRA");

    // The mode is cut from both texts: the dash and MID from the name, the first line from the
    // note. The record then claims no mode either.
    const auto record = p.capturePreset (juce::String::fromUTF8 ("Warm \xe2\x80\x94 MID"), "Saved in MID mode.\nSoft and wide");
    EXPECT_EQ (record.name, "Warm");
    EXPECT_EQ (record.note, "Soft and wide");
    EXPECT_FALSE (record.hasMode);
    EXPECT_TRUE (record.tags.isEmpty());

    // Both Match switches and the gain reduction readout are left out of a capture. The expected
    // list comes from the processor's own ids, so a new parameter is expected in the record
    // without a change here.
    juce::StringArray expected;
    for (const auto& id : p.getParameterIds())
        if (id != "nv_k47_match_btn" && id != "nv_k48_match_btn" && id != "nv_k47_gainreduction_val")
            expected.add (id);
    juce::StringArray got;
    for (const auto& [id, value] : record.values)
        got.add (id);
    // The record's map iterates in case-sensitive key order, so the expected ids are sorted the
    // same way before the comparison.
    expected.sort (false);
    EXPECT_EQ (got, expected);

    // 0.123456 of 0..100 is 12.3456, which snaps to 12.3.
    EXPECT_FLOAT_EQ (record.values.at ("nv_k47_grip_s"), 12.3f); // 0..100 in steps of 0.1
    EXPECT_EQ (record.values.at ("nv_k4748_bypass_btn"), 1.0f);
    EXPECT_EQ (record.extras, (std::map<juce::String, juce::String> { { "nv_k47_grstrip_maxrange", "-8" } }));

    // The capture for saving differs in two points: it has no bypass, hence one value fewer, and
    // no extras.
    const auto forSlots = p.capturePresetForSaving();
    EXPECT_EQ (forSlots.values.count ("nv_k4748_bypass_btn"), 0u);
    EXPECT_TRUE (forSlots.extras.empty());
    EXPECT_EQ (forSlots.values.size(), record.values.size() - 1);
}

TEST_F (PresetFixture, ALoadFillsDefaultsKeepsBypassUnlessCarriedAndSnaps)
{
    // One load: the values the record carries, the bypass state before it, and the parameters to
    // look at afterwards, which need not be in the record.
    struct Case
    {
        const char* what;
        std::map<juce::String, float> values;
        float bypassBefore;
        std::map<juce::String, float> expected;
    };
    // A missing parameter goes to its default, except bypass, which stays as it was. Values are
    // snapped and limited, so 1.4 becomes flavour 1 and a ceiling of 9 becomes 0. A carried Match
    // is not switched on, and an unknown id does not stop the known ones.
    const Case cases[] = {
        { "Grip missing", { { "nv_k47_gain_s", 2.0f } }, 0.0f, { { "nv_k47_grip_s", 50.0f }, { "nv_k47_gain_s", 2.0f } } },
        { "Bypass missing", { { "nv_k47_gain_s", 1.0f } }, 1.0f, { { "nv_k4748_bypass_btn", 1.0f } } },
        { "Bypass carried", { { "nv_k4748_bypass_btn", 1.0f } }, 0.0f, { { "nv_k4748_bypass_btn", 1.0f }, { "nv_k47_gain_s", 0.0f } } },
        { "between two flavours", { { "nv_k48_flavor_s", 1.4f } }, 0.0f, { { "nv_k48_flavor_s", 1.0f } } },
        { "above the range", { { "nv_k47_ceiling_s", 9.0f } }, 0.0f, { { "nv_k47_ceiling_s", 0.0f } } },
        { "Match carried", { { "nv_k47_match_btn", 1.0f }, { "nv_k48_match_btn", 1.0f } }, 0.0f, { { "nv_k47_match_btn", 0.0f }, { "nv_k48_match_btn", 0.0f } } },
        { "an unknown id", { { "nv_k99_nothing", 3.0f }, { "nv_k47_energy_s", 12.0f } }, 0.0f, { { "nv_k47_energy_s", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Grip and gain are moved off their defaults before each load. Otherwise 50 and 0
        // afterwards could just mean that the load had not touched them.
        setPlain (p, "nv_k47_grip_s", 91.0f);
        setPlain (p, "nv_k47_gain_s", -7.0f);
        setPlain (p, "nv_k4748_bypass_btn", c.bypassBefore);
        k4748p::ValueRecord record;
        record.values = c.values;
        p.applyPresetKeepingBypass (record, c.what);

        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plain (p, id), value) << id;

        // The current slot and the baseline hold what was applied.
        EXPECT_EQ (p.abSlots.getName (p.abSlots.getCurrent()), c.what);
        // The baseline is compared with the parameters as they now stand, after snapping and
        // filling in, not with the record.
        EXPECT_EQ (p.getPresetBaseline(), p.snapshotParameters());
    }
}

TEST_F (PresetFixture, OnlyChangedParametersReachTheHostEachInItsOwnGesture)
{
    // Grip already gets the value the record carries, while gain differs from it, so the load has
    // one equal and one changed value.
    setPlain (p, "nv_k47_grip_s", 40.0f);
    setPlain (p, "nv_k47_gain_s", 1.0f);

    HostEar ear;
    // Added after the set-up above, so that those two changes are not counted.
    p.addListener (&ear);
    k4748p::ValueRecord record;
    record.values = { { "nv_k47_grip_s", 40.0f }, { "nv_k47_gain_s", 4.0f }, { "nv_k48_drive_s", 6.0f } };
    p.applyPresetValues (record);
    p.removeListener (&ear);

    for (const auto* id : { "nv_k47_gain_s", "nv_k48_drive_s" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (ear.begins[indexOf (p, id)], 1);
        EXPECT_EQ (ear.ends[indexOf (p, id)], 1);
        // How many change calls fall inside the one gesture is left open; at least one must.
        EXPECT_GE (ear.changes[indexOf (p, id)], 1);
    }
    const int grip = indexOf (p, "nv_k47_grip_s");
    EXPECT_EQ (ear.begins.count (grip) + ear.changes.count (grip), 0u) << "an equal value is not sent";
    // The record names three parameters and the load also fills in defaults, yet just gain and
    // drive open a gesture, since the rest already had their values.
    EXPECT_EQ (ear.begins.size(), 2u);
}

TEST_F (PresetFixture, ALoadWhileAMatchIsOnTellsThatEngine)
{
    // The meter bank holds the flag for Borea's Match (k47), the readout meter the one for Quor's
    // (k48). Taking a flag also clears it, which is why the tests take it once before the load
    // they want to observe.
    auto& loudness = p.getMeterBank();
    auto& readout = p.getReadoutMeter();
    k4748p::ValueRecord record;
    record.values = { { "nv_k47_gain_s", 2.0f } };

    // No Match on: neither flag.
    p.applyPresetValues (record);
    EXPECT_FALSE (loudness.takeMatchUnavailable());
    EXPECT_FALSE (readout.takeMatchUnavailable());

    // Quor Match on (switching it on without a measurement already raised the flag once).
    setPlain (p, "nv_k48_match_btn", 1.0f);
    readout.takeMatchUnavailable();
    p.applyPresetValues (record);
    EXPECT_TRUE (readout.takeMatchUnavailable());
    EXPECT_FALSE (loudness.takeMatchUnavailable());

    // Quor's Match goes off before Borea's goes on, so that the next load can raise just one of
    // the two flags.
    setPlain (p, "nv_k48_match_btn", 0.0f);
    setPlain (p, "nv_k47_match_btn", 1.0f);
    loudness.takeMatchUnavailable();
    p.applyPresetValues (record);
    EXPECT_TRUE (loudness.takeMatchUnavailable());
    EXPECT_FALSE (readout.takeMatchUnavailable());
}

TEST_F (PresetFixture, TheStripRangeIsRoundedAndAnythingButANegativeRangeResetsIt)
{
    struct Case
    {
        const char* text; // nullptr: no entry
        const char* expected;
    };
    // Halves round to the even number: -6.5 gives -6 and -7.5 gives -8. The sign is judged after
    // rounding, so -0.5 becomes 0 and resets to -4, while -0.6 becomes -1 and stays. Spaces around
    // a number are accepted; trailing letters, an infinite value and an empty text reset it.
    const Case cases[] = {
        { "-7.6", "-8" }, { "-6.5", "-6" }, { "-7.5", "-8" }, { "-12", "-12" }, { "3", "-4" },    { "", "-4" },
        { "  ", "-4" },   { "nan", "-4" },  { "-inf", "-4" }, { "abc", "-4" },  { "-6x", "-4" },  { nullptr, "-4" },
        { "-0.5", "-4" }, { "-0.4", "-4" }, { "0", "-4" },    { "-0.6", "-1" }, { " -6 ", "-6" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(none)");
        // Starting from -12 shows that -4 is written in every reset case, even when the record has
        // no entry, and that the old range is not just kept.
        p.setExtraValue (-12, "nv_k47_grstrip_maxrange", "EXTRA");
        k4748p::ValueRecord record;
        if (c.text != nullptr)
            record.extras["nv_k47_grstrip_maxrange"] = c.text;
        p.applyPresetExtras (record);
        EXPECT_EQ (p.getExtraValue ("nv_k47_grstrip_maxrange"), c.expected);
    }
}

TEST_F (PresetFixture, TheGoBackPointRestoresOnceAndMakesItsPresetCurrent)
{
    // Without a point nothing is restored, and the caller learns it from the result.
    EXPECT_FALSE (p.restoreGoBackPoint());

    setPlain (p, "nv_k47_grip_s", 30.0f);
    p.setExtraValue (-6, "nv_k47_grstrip_maxrange", "EXTRA");
    p.setGoBackPoint(); // nothing loaded: remembered as INIT
    EXPECT_EQ (p.getGoBackPoint().name, "INIT");

    k4748p::ValueRecord preset;
    preset.values = { { "nv_k47_grip_s", 75.0f } };
    preset.extras = { { "nv_k47_grstrip_maxrange", "-12" } };
    p.applyPresetKeepingBypass (preset, "Warm");
    // The time is passed in, so no such file has to exist; 99 merely has to be gone after the
    // restore.
    p.setCurrentPresetWithTime (juce::File ("/bank/Warm" + ext), "Warm", 99);

    // The restore covers more than the parameters: the strip range, the reference with its empty
    // path and zero time, the slot's name and the baseline all go back together.
    EXPECT_TRUE (p.restoreGoBackPoint());
    EXPECT_FLOAT_EQ (plain (p, "nv_k47_grip_s"), 30.0f);
    EXPECT_EQ (p.getExtraValue ("nv_k47_grstrip_maxrange"), "-6");
    EXPECT_EQ (p.getCurrentPresetRef(), (LoadedPresetRef { {}, "INIT", 0 }));
    EXPECT_EQ (p.abSlots.getName (p.abSlots.getCurrent()), "INIT");
    EXPECT_FLOAT_EQ (p.getPresetBaseline().at ("nv_k47_grip_s"), 30.0f);
    EXPECT_FALSE (p.restoreGoBackPoint()) << "a point is restored once";

    // A point with a preset gives that preset back; the fallback pair is left alone.
    p.setCurrentPresetWithTime (juce::File ("/bank/Mix/Pad" + ext), "Pad", 1234);
    p.setGoBackPoint();
    p.setCurrentPresetWithTime (juce::File ("/bank/Lead" + ext), "Lead", 5);
    // Set after Lead, because setting a current preset empties the fallback. It carries the name
    // Pad because the path is reported just while its name equals the current one, and Pad is
    // current again after the restore.
    p.setFallbackPreset (juce::File ("/bank/Lost" + ext), "Pad");
    EXPECT_TRUE (p.restoreGoBackPoint());
    EXPECT_EQ (p.getCurrentPresetRef(), (LoadedPresetRef { "/bank/Mix/Pad" + ext, "Pad", 1234 }));
    EXPECT_EQ (p.getFallbackPresetPath(), "/bank/Lost" + ext);
}

TEST_F (PresetFixture, TheGoBackPointIsForgottenWithItsPresetAndFollowsMoves)
{
    banktest::BankFolder bank;
    const auto inMix = bank.file ("Mix/Warm" + ext);

    // A deletion clears the point when it hits the point's file, a folder above it or the preset
    // loaded now.
    struct Deletion
    {
        const char* what;
        juce::File deleted;
        bool cleared;
    };
    // Paths are compared without regard to letter case, and a folder matches by whole names: MIX
    // covers Mix/Warm, Mi does not. An empty file matches nothing.
    const Deletion deletions[] = {
        { "the folder of the point's preset", bank.file ("MIX"), true },
        { "the point's preset itself", bank.file ("Mix/warm" + ext), true },
        { "an unrelated preset", bank.file ("Mix/Other" + ext), false },
        { "a folder that only starts alike", bank.file ("Mi"), false },
        { "the loaded preset", bank.file ("Lead" + ext), true },
        { "nothing", juce::File(), false },
    };
    for (const auto& d : deletions)
    {
        SCOPED_TRACE (d.what);
        // The point is made again for each row, since an earlier row may have cleared it. Warm
        // must be current when it is set and Lead when the deletion comes.
        p.setCurrentPresetWithTime (inMix, "Warm", 1);
        p.setGoBackPoint();
        p.setCurrentPresetWithTime (bank.file ("Lead" + ext), "Lead", 2);
        p.forgetDeletedPreset (d.deleted);
        EXPECT_EQ (p.hasGoBackPoint(), ! d.cleared);
    }

    // Renaming Mix to Mixes re-points the point; its name stays.
    p.setCurrentPresetWithTime (inMix, "Warm", 1);
    p.setGoBackPoint();
    p.presetMoved (bank.file ("Mix"), bank.file ("Mixes"));
    EXPECT_EQ (p.getGoBackPoint().path, bank.file ("Mixes/Warm" + ext).getFullPathName());
    EXPECT_EQ (p.getGoBackPoint().name, "Warm");
    // A move of the file itself is followed as well as a move of its folder, and moves add up:
    // Mix/Warm, Mixes/Warm, Mixes/Hot.
    p.presetMoved (bank.file ("Mixes/Warm" + ext), bank.file ("Mixes/Hot" + ext));
    EXPECT_EQ (p.getGoBackPoint().path, bank.file ("Mixes/Hot" + ext).getFullPathName());
    EXPECT_EQ (p.getCurrentPresetPath(), inMix.getFullPathName()) << "the browser sets the current path itself";

    // Clearing drops the point, the path and the time but keeps the name on display.
    p.clearCurrentPreset();
    EXPECT_FALSE (p.hasGoBackPoint());
    EXPECT_EQ (p.getCurrentPresetName(), "Warm");
    EXPECT_EQ (p.getCurrentPresetPath(), "");
    EXPECT_EQ (p.getCurrentPresetTime(), 0);
}

TEST_F (PresetFixture, TheCurrentPresetTimeIsTheFilesLastWriteInMilliseconds)
{
    banktest::BankFolder bank;
    const auto file = bank.file ("Timed" + ext);
    banktest::writeText (file, "x");

    // A time with a millisecond part, which a whole-second clock would lose.
    const auto written = std::chrono::sys_time<std::chrono::milliseconds> (std::chrono::milliseconds (1600000000123));
    // The file clock may count from another epoch than the system clock, so the time is converted
    // instead of passed as a bare number.
    std::filesystem::last_write_time (file.getFullPathName().toStdString(), std::chrono::file_clock::from_sys (written));

    // The fallback gets the same name as the preset loaded next. An empty path afterwards thus
    // means that the pair was emptied, not that it was hidden by another name.
    p.setFallbackPreset (bank.file ("Lost" + ext), "Timed");
    p.setCurrentPreset (file, "Timed");
    EXPECT_EQ (p.getCurrentPresetTime(), 1600000000123);
    EXPECT_EQ (p.getCurrentPresetName(), "Timed");
    EXPECT_EQ (p.getFallbackPresetPath(), "") << "every setter empties the fallback";

    // A file that is not there gives time 0, but its path is still taken over.
    p.setCurrentPreset (bank.file ("Missing" + ext), "Missing");
    EXPECT_EQ (p.getCurrentPresetTime(), 0);
    EXPECT_EQ (p.getCurrentPresetPath(), bank.file ("Missing" + ext).getFullPathName());
}

TEST_F (PresetFixture, TheFallbackShowsOnlyWhileTheNameIsUnchanged)
{
    p.setCurrentPresetWithTime ({}, "Warm", 0);
    p.setFallbackPreset (juce::File ("/bank/Warm" + ext), "Warm");
    EXPECT_EQ (p.getFallbackPresetPath(), "/bank/Warm" + ext);

    // A slot switch changes the name without touching the pair.
    p.restoreCurrentPresetRef ({ {}, "Other", 0 });
    // Hidden, not emptied: the same pair shows again as soon as the name returns.
    EXPECT_EQ (p.getFallbackPresetPath(), "");
    p.restoreCurrentPresetRef ({ {}, "Warm", 0 });
    EXPECT_EQ (p.getFallbackPresetPath(), "/bank/Warm" + ext);
    p.restoreCurrentPresetRef ({ {}, "warm", 0 });
    EXPECT_EQ (p.getFallbackPresetPath(), "") << "compared exactly";
}
