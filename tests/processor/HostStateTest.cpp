/*
 * Checks what the processor writes into a host session and how it takes one back. Saves are
 * unframed into XML and read element by element, while hand-made state text is framed into bytes
 * and restored. Many tests run a table of cases on one processor, so a case first sets the values
 * that its restore is expected to replace. The state load counter shows whether a restore was
 * accepted, and it also decides whether a baseline handed back by the editor still belongs to the
 * current state.
 */
#include "StateTestSupport.h"
#include "store/BankTestSupport.h"

#include <cstdio>
#include <thread>

using namespace statetest;
using testsupport::makeProcessor;
using testsupport::setPlain;

namespace
{
constexpr auto vst3 = juce::AudioProcessor::wrapperType_VST3;
const juce::String ext { ".K4748Preset" };

// Nine significant digits are enough to bring any float back unchanged, so this text can be
// compared directly with what a save wrote.
std::string percent9g (float value)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

// The element returned belongs to root and must not be used after it. An id in other letter case
// does not match and gives nullptr.
const juce::XmlElement* paramElement (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// Keeps document order and duplicates, so a test can also check which child comes last.
juce::StringArray childTags (const juce::XmlElement& root)
{
    juce::StringArray tags;
    for (auto* child : root.getChildIterator())
        tags.add (child->getTagName());
    return tags;
}

// Counts ids in exactly this letter case. Where an entry may be stored in capitals, the tests
// compare with equalsIgnoreCase instead.
int extraCount (const juce::XmlElement& root, const juce::String& id)
{
    int n = 0;
    for (auto* child : root.getChildWithTagNameIterator ("EXTRA"))
        if (child->getStringAttribute ("id") == id)
            ++n;
    return n;
}

/** Everything a rejected state must leave alone. */
struct Observed
{
    std::map<juce::String, float> values;
    juce::ValueTree tree;
    int loads = 0;
    juce::String name, path;
    bool fresh = false;

    // copyState makes a deep copy. Keeping the live tree itself would make the later comparison
    // pass whatever happened, since both sides would refer to the same data.
    static Observed of (PluginProcessor& p)
    {
        return { normalisedValues (p), p.getParameterState().copyState(), p.getStateLoadCount(), p.getCurrentPresetName(), p.getCurrentPresetPath(), p.isFreshState() };
    }

    void expectSame (const Observed& other) const
    {
        EXPECT_EQ (values, other.values);
        // isEquivalentTo compares content. The == of ValueTree asks whether both refer to the same
        // object, which two copies never do.
        EXPECT_TRUE (tree.isEquivalentTo (other.tree));
        EXPECT_EQ (loads, other.loads);
        EXPECT_EQ (name, other.name);
        EXPECT_EQ (path, other.path);
        EXPECT_EQ (fresh, other.fresh);
    }
};
} // namespace

TEST (HostState, SavedBytesHoldTheTreeTheLoadedPresetAndOnlyTheMovedBaselineEntries)
{
    banktest::BankFolder bank;
    const auto warm = bank.file ("Mix/Warm" + ext);
    banktest::writeText (warm, "preset");

    auto processor = makeProcessor (vst3);
    auto& p = *processor;

    // A preset load, then the user moves Drive only.
    k4748p::ValueRecord preset;
    preset.values = { { "nv_k48_drive_s", 5.3f }, { "nv_k47_gain_s", 3.0f } };
    p.applyPresetKeepingBypass (preset, "Warm");
    p.setCurrentPresetWithTime (warm, "Warm", 1234567890123);
    // Read back instead of written as 5.3, so the test holds even if the parameter's range rounds
    // the value.
    const float presetDrive = p.getPresetBaseline().at ("nv_k48_drive_s");
    setPlain (p, "nv_k48_drive_s", 7.0f);

    // Match is switched on, a slots child is added and the lag is raised so that the save has
    // something to act on: it must write Match as off, leave out the slots and keep the lag of 12.
    setPlain (p, "nv_k47_match_btn", 1.0f);
    setPlain (p, "nv_k48_match_btn", 1.0f);
    p.getParameterState().state.appendChild (juce::ValueTree ("ABSlots"), nullptr);
    p.storeLookaheadRequirement (12);

    const auto xml = unframe (save (p));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "K4748Tidewell");
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_loadedname"), "Warm");
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_loadedpath"), bank.key ("Mix/Warm" + ext));
    // This time does not fit into 32 bits, so a save through a narrower integer would show up
    // here.
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_loadedmtime"), "1234567890123");
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748fmt"), "1");
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_versioncode"), "65538");

    // Every parameter, both Match switches written off whatever they are.
    for (const auto& id : p.getParameterIds())
        EXPECT_NE (paramElement (*xml, id), nullptr) << id;
    EXPECT_EQ (paramElement (*xml, "nv_k47_match_btn")->getStringAttribute ("value"), "0");
    EXPECT_EQ (paramElement (*xml, "nv_k48_match_btn")->getStringAttribute ("value"), "0");
    EXPECT_EQ (paramElement (*xml, "nv_k47_gain_s")->getDoubleAttribute ("value"), 3.0);

    const auto tags = childTags (*xml);
    EXPECT_FALSE (tags.contains ("ABSlots"));
    EXPECT_EQ (tags[tags.size() - 1], "PresetBaseline");
    EXPECT_EQ (extraCount (*xml, "nv_k47_linklag"), 1);

    // The baseline holds only what the user moved away from the preset, as "%.9g".
    const auto* baseline = xml->getChildByName ("PresetBaseline");
    ASSERT_NE (baseline, nullptr);
    // Drive and both Match switches were moved after the preset load, yet only Drive may be
    // listed, as Match is saved as off. Gain is absent because it still has the preset's value.
    ASSERT_EQ (baseline->getNumChildElements(), 1);
    EXPECT_EQ (baseline->getChildElement (0)->getTagName(), "V");
    EXPECT_EQ (baseline->getChildElement (0)->getStringAttribute ("id"), "nv_k48_drive_s");
    EXPECT_EQ (baseline->getChildElement (0)->getStringAttribute ("v").toStdString(), percent9g (presetDrive));

    // The live tree is untouched by a save.
    EXPECT_EQ (plain (p, "nv_k47_match_btn"), 1.0f);
    EXPECT_TRUE (p.getParameterState().state.getChildWithName ("ABSlots").isValid());
}

// Leaving out a lag of 8 loses nothing: a restored state that holds the link switch but no lag
// entry sets the lag to 8.
TEST (HostState, TheLinkLagIsSavedOnlyAboveEight)
{
    auto processor = makeProcessor (vst3);
    auto& p = *processor;

    struct Case
    {
        int lag;
        const char* expected; // nullptr: no entry
    };
    for (const auto& c : { Case { 12, "12" }, Case { 8, nullptr }, Case { 64, "64" }, Case { 9, "9" } })
    {
        SCOPED_TRACE (c.lag);
        p.storeLookaheadRequirement (c.lag);
        const auto xml = unframe (save (p));
        ASSERT_NE (xml, nullptr);
        // With the count asserted first, the loop below never compares an entry with a null text.
        ASSERT_EQ (extraCount (*xml, "nv_k47_linklag"), c.expected != nullptr ? 1 : 0);
        for (auto* e : xml->getChildWithTagNameIterator ("EXTRA"))
        {
            if (e->getStringAttribute ("id") == "nv_k47_linklag")
            {
                EXPECT_EQ (e->getStringAttribute ("value"), c.expected);
            }
        }
    }

    // An entry a restore left in the live tree goes from the saved copy once the lag is 8 again.
    restoreText (p, stateText ("", extra ("nv_k47_linkstate", "0") + extra ("NV_K47_LINKLAG", "20")));
    EXPECT_EQ (p.getLookaheadRequirement(), 20);
    p.storeLookaheadRequirement (8);
    const auto xml = unframe (save (p));
    ASSERT_NE (xml, nullptr);
    for (auto* e : xml->getChildWithTagNameIterator ("EXTRA"))
        EXPECT_FALSE (e->getStringAttribute ("id").equalsIgnoreCase ("nv_k47_linklag"));
}

TEST (HostState, ARoundTripIntoAFreshInstanceGivesBackEveryParameterButMatch)
{
    auto source = makeProcessor (vst3);
    // Both Match switches and Bypass are included on purpose: Bypass belongs to the session and
    // comes back, Match does not.
    const std::pair<const char*, float> moved[] = {
        { "nv_k47_gain_s", -4.5f },      { "nv_k47_composure_s", 12.3f }, { "nv_k47_grip_s", 81.0f },
        { "nv_k47_energy_s", 7.7f },     { "nv_k47_foresight_s", 99.9f }, { "nv_k47_ceiling_s", -6.2f },
        { "nv_k47_trim_s", 2.5f },       { "nv_k47_match_btn", 1.0f },    { "nv_k48_drive_s", 9.1f },
        { "nv_k48_flavor_s", 2.0f },     { "nv_k48_trim_s", 13.4f },      { "nv_k48_match_btn", 1.0f },
        { "nv_k4748_bypass_btn", 1.0f }, { "nv_k4748_k47in_btn", 0.0f },  { "nv_k4748_k48in_btn", 0.0f },
    };
    for (const auto& [id, value] : moved)
        setPlain (*source, id, value);
    source->setExtraValue (-8, "nv_k47_grstrip_maxrange", "EXTRA");

    const auto state = save (*source);

    auto target = makeProcessor (vst3);
    restore (*target, state);

    for (const auto& [id, value] : moved)
    {
        SCOPED_TRACE (id);
        const bool isMatch = juce::String (id).contains ("match");
        // The expected value is read from the source instead of the table, as setting a parameter
        // may already have rounded it. Both Match switches were on in the source and must come
        // back as off.
        EXPECT_EQ (plain (*target, id), isMatch ? 0.0f : plain (*source, id));
    }
    EXPECT_EQ (target->getExtraValue ("nv_k47_grstrip_maxrange"), "-8");
    EXPECT_EQ (target->getStateLoadCount(), 1);
    EXPECT_FALSE (target->isFreshState());
}

TEST (HostState, RejectedStatesChangeNothingNotEvenTheLoadCounter)
{
    auto processor = makeProcessor (vst3);
    auto& p = *processor;
    setPlain (p, "nv_k47_grip_s", 70.0f);
    // One snapshot serves all rejected rows, since none of them may change anything. A row that
    // did would make the rows after it fail as well.
    const auto observed = Observed::of (p);

    // A state of exactly n bytes once framed: a padding attribute takes up the rest.
    const auto sized = [] (size_t n, const std::string& root = "K4748Tidewell")
    {
        const auto body = param ("nv_k47_grip_s", "10");
        // bare is the text with an empty padding attribute, and framing adds 9 bytes. So n - 9 -
        // bare.size() letters bring the framed state to exactly n bytes. n must be at least
        // bare.size() + 9, or the unsigned subtraction wraps around.
        const auto bare = stateText ("pad=\"\"", body, root);
        return declaration + "<" + root + " pad=\"" + std::string (n - 9 - bare.size(), 'x') + "\">" + body + "</" + root + ">";
    };
    const auto nested = [] (int depth)
    {
        std::string open, close;
        // Counting starts at 1 because the root is the first level: depth 65 means the root and 64
        // elements inside it.
        for (int i = 1; i < depth; ++i)
        {
            open += "<n>";
            close = "</n>" + close;
        }
        return stateText ("", param ("nv_k47_grip_s", "10") + open + close);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The escape \x02 ends here only because g is no hex digit. Text beginning with a digit or a
    // letter from a to f would be read as part of the escape.
    const std::string garbage = "\x01\x02garbage that is no state at all";
    juce::MemoryBlock truncated = frame (stateText ("", param ("nv_k47_grip_s", "10")));
    // The length in the header stays as it was while ten bytes are cut off the end, so the header
    // promises more than the block holds.
    truncated.setSize (truncated.getSize() - 10);

    const Case cases[] = {
        { "0 bytes", juce::MemoryBlock() },
        { "65,537 bytes", frame (sized (65537)).getSize() == 65537 ? frame (sized (65537)) : juce::MemoryBlock() },
        { "nested 65 deep", frame (nested (65)) },
        { "garbage", juce::MemoryBlock (garbage.data(), garbage.size()) },
        { "a foreign root", frame (stateText ("", param ("nv_k47_grip_s", "10"), "OtherPlugin")) },
        { "plain XML without framing", juce::MemoryBlock (stateText ("", "").data(), stateText ("", "").size()) },
        { "a length beyond the data", truncated },
    };

    // If the size were off, the table would hold an empty block in that row, which is rejected as
    // well. This check keeps the row from passing for the wrong reason.
    ASSERT_EQ (frame (sized (65537)).getSize(), 65537u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        observed.expectSame (Observed::of (p));
    }

    // The limits themselves pass: 65,536 bytes, 64 deep, a root in other letter case.
    const std::pair<const char*, juce::MemoryBlock> accepted[] = {
        { "65,536 bytes", frame (sized (65536)) },
        { "nested 64 deep", frame (nested (64)) },
        { "root in lower case", frame (stateText ("", param ("nv_k47_grip_s", "10"), "k4748tidewell")) },
    };
    int loads = p.getStateLoadCount();
    for (const auto& [what, bytes] : accepted)
    {
        SCOPED_TRACE (what);
        // Grip goes back to 70 before each state, so the 10 found afterwards must come from this
        // restore and not from the row before.
        setPlain (p, "nv_k47_grip_s", 70.0f);
        restore (p, bytes);
        EXPECT_EQ (p.getStateLoadCount(), ++loads);
        EXPECT_FLOAT_EQ (plain (p, "nv_k47_grip_s"), 10.0f);
    }
}

TEST (HostState, NonFiniteParameterValuesFallBackToTheDefault)
{
    auto processor = makeProcessor (vst3);
    // 1e999 is too large for a double and reads as infinity, while 1e300 is a finite double that
    // no float can hold. Both count as not finite.
    for (const char* bad : { "nan", "inf", "-inf", "1e999", "1e300" })
    {
        SCOPED_TRACE (bad);
        // Gain starts at 6 so that falling back to the default of 0 differs from leaving the value
        // alone. Grip in the same state must still load, so one bad value does not cost the whole
        // state.
        setPlain (*processor, "nv_k47_gain_s", 6.0f);
        restoreText (*processor, stateText ("", param ("nv_k47_gain_s", bad) + param ("nv_k47_grip_s", "70")));
        EXPECT_EQ (plain (*processor, "nv_k47_gain_s"), 0.0f);
        EXPECT_FLOAT_EQ (plain (*processor, "nv_k47_grip_s"), 70.0f);
    }
}

TEST (HostState, TheLoadedPresetFollowsTheStateOrFallsBack)
{
    banktest::BankFolder bank;
    const auto warm = bank.file ("Mix/Warm" + ext);
    banktest::writeText (warm, "preset");
    // This file is never written, so its key is well formed but leads to nothing on disk.
    const auto gone = bank.file ("Mix/Gone" + ext);

    auto processor = makeProcessor (vst3);
    auto& p = *processor;

    struct Case
    {
        const char* what;
        juce::String key;
        juce::String expectedPath, expectedFallback;
        juce::int64 expectedTime;
    };
    // A well-formed key that leads to no preset file, because the file is gone or is a folder,
    // leaves the path empty but is kept as the fallback. Keys with a parent step, a colon or an
    // empty piece give neither. The stored time survives only for the existing preset, though the
    // state carries it in every row.
    const Case cases[] = {
        { "an existing preset", bank.key ("Mix/Warm" + ext), warm.getFullPathName(), {}, 1600000000123 },
        { "a deleted preset", bank.key ("Mix/Gone" + ext), {}, gone.getFullPathName(), 0 },
        { "a folder", bank.key ("Mix"), {}, bank.file ("Mix").getFullPathName(), 0 },
        { "a parent step", bank.key ("../Warm" + ext), {}, {}, 0 },
        { "a colon", bank.key ("Mix/C:Warm" + ext), {}, {}, 0 },
        { "an empty piece", bank.key ("Mix//Warm" + ext), {}, {}, 0 },
        { "no key", {}, {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Another preset, its time and a go-back point are set first, so anything left over from
        // before the restore shows up.
        p.setCurrentPresetWithTime (bank.file ("Other" + ext), "Other", 77);
        p.setGoBackPoint();
        restoreText (p, stateText ("nv_k4748_loadedname=\"Warm\" nv_k4748_loadedpath=\"" + toStd (c.key) + "\" nv_k4748_loadedmtime=\"1600000000123\"", ""));
        EXPECT_EQ (p.getCurrentPresetName(), "Warm");
        EXPECT_EQ (p.getCurrentPresetPath(), c.expectedPath);
        EXPECT_EQ (p.getFallbackPresetPath(), c.expectedFallback);
        EXPECT_EQ (p.getCurrentPresetTime(), c.expectedTime);
        EXPECT_FALSE (p.hasGoBackPoint());
    }

    // While the name is unchanged, a save names the missing preset by its fallback.
    restoreText (p, stateText ("nv_k4748_loadedname=\"Gone\" nv_k4748_loadedpath=\"" + toStd (bank.key ("Mix/Gone" + ext)) + "\"", ""));
    auto xml = unframe (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_loadedpath"), bank.key ("Mix/Gone" + ext));
    // The fallback belongs to the name it was restored with. After the rename it no longer
    // applies, so the save writes an empty path instead of naming a preset the user has moved on
    // from.
    p.setCurrentPresetWithTime ({}, "Renamed", 0);
    xml = unframe (save (p));
    EXPECT_EQ (xml->getStringAttribute ("nv_k4748_loadedpath"), "");
}

TEST (HostState, TheNameComesFromTheStateOrFromAnOlderPresetPathEntry)
{
    auto processor = makeProcessor (vst3);
    struct Case
    {
        std::string rootAttributes, children;
        const char* expected;
    };
    // The name is trimmed, and the second row holds U+202E, an invisible character that reverses
    // text direction and must be dropped. From an older path entry only the file name is taken,
    // with either kind of slash and the extension in any letter case. A value of -1 counts as no
    // name, as reading an absent entry also gives -1.
    const Case cases[] = {
        { "nv_k4748_loadedname=\"  Warm&#9;\"", "", "Warm" },
        { "nv_k4748_loadedname=\"Wa&#8238;rm\"", "", "Warm" },
        { "", extra ("nv_k4748_presetname", "C:\\Presets\\Mix\\Bright.k4748preset"), "Bright" },
        { "", extra ("nv_k4748_presetname", "/home/u/Mix/Bright.K4748PRESET"), "Bright" },
        { "", extra ("nv_k4748_presetname", "Plain name"), "Plain name" },
        { "", extra ("nv_k4748_presetname", "-1"), "" },
        { "nv_k4748_loadedname=\"\"", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // Starting from a name of its own shows that an empty result was set by the restore.
        processor->setCurrentPresetWithTime ({}, "Before", 0);
        restoreText (*processor, stateText (c.rootAttributes, c.children));
        EXPECT_EQ (processor->getCurrentPresetName(), c.expected);
    }
}

TEST (HostState, KeyLinkSwitchAndLagComeBackWithinTheirLimits)
{
    auto processor = makeProcessor (vst3);
    auto& p = *processor;

    struct Case
    {
        std::string extras;
        int preparedBlock;
        bool linkBefore;
        int lagBefore;
        bool expectedLink;
        int expectedLag;
    };
    // The lag is held between 8 and 64: 100 becomes 64 and 3 becomes 8. The lower limit also
    // depends on the prepared block size, so a stored 12 comes back as 32 with blocks of 8192 but
    // stays 12 with 3000. A switch text such as 12abc counts as off.
    const Case cases[] = {
        { extra ("nv_k47_linkstate", "1") + extra ("nv_k47_linklag", "12"), 512, false, 8, true, 12 },
        { extra ("nv_k47_linkstate", "0") + extra ("nv_k47_linklag", "100"), 512, true, 8, false, 64 },
        { extra ("nv_k47_linkstate", "1") + extra ("nv_k47_linklag", "3"), 512, false, 8, true, 8 },
        { extra ("nv_k47_linkstate", "1"), 512, false, 20, true, 8 },
        { extra ("nv_k47_linkstate", "1") + extra ("nv_k47_linklag", "12"), 8192, false, 8, true, 32 },
        { extra ("nv_k47_linkstate", "1") + extra ("nv_k47_linklag", "12"), 3000, false, 8, true, 12 },
        { extra ("nv_k47_linkstate", "12abc"), 512, true, 8, false, 8 },
        // No switch stored: both stay as they are.
        { extra ("nv_k47_linklag", "40"), 512, true, 17, true, 17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extras);
        // Preparing has to come before the restore, because the restore takes its lower lag limit
        // from the prepared block size.
        p.prepareToPlay (48000.0, c.preparedBlock);
        p.storeLinkState (c.linkBefore);
        p.storeLookaheadRequirement (c.lagBefore);
        restoreText (p, stateText ("", c.extras));
        EXPECT_EQ (p.getLinkState(), c.expectedLink);
        EXPECT_EQ (p.getLookaheadRequirement(), c.expectedLag);
        p.releaseResources();
    }

    // A missing switch is written from the instance's own, and the timer asked to refresh the latency.
    EXPECT_EQ (p.getExtraValue ("nv_k47_linkstate"), "1");
    restoreText (p, stateText ("", extra ("nv_k47_linkstate", "1")));
    EXPECT_TRUE (p.isLatencyRefreshRequested());
}

TEST (HostState, TheBaselineComesBackForTheMovedParameterAndFollowsTheLiveValuesElsewhere)
{
    auto source = makeProcessor (vst3);
    k4748p::ValueRecord preset;
    preset.values = { { "nv_k48_drive_s", 5.0f } };
    source->applyPresetKeepingBypass (preset, "Warm");
    setPlain (*source, "nv_k48_drive_s", 7.0f);
    setPlain (*source, "nv_k47_grip_s", 66.0f);
    source->applyPresetKeepingBypass (preset, "Warm"); // Grip back to the default, Drive to 5
    setPlain (*source, "nv_k48_drive_s", 7.0f);

    auto target = makeProcessor (vst3);
    restore (*target, save (*source));

    const auto baseline = target->getPresetBaseline();
    const auto live = target->snapshotParameters();
    // The save held an entry for Drive alone, yet the restored baseline covers every parameter.
    // The others are filled in from the restored live values, which is right because they had not
    // moved away from the preset.
    ASSERT_EQ (baseline.size(), live.size());
    for (const auto& [id, value] : live)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (baseline.at (id), id == "nv_k48_drive_s" ? 5.0f : value);
    }
    EXPECT_FLOAT_EQ (live.at ("nv_k48_drive_s"), 7.0f);

    // The compare slots take the restored baseline too.
    EXPECT_FLOAT_EQ (target->abSlots.valuesOf (0).at ("nv_k48_drive_s"), 5.0f);
    EXPECT_FLOAT_EQ (target->abSlots.valuesOf (1).at ("nv_k48_drive_s"), 5.0f);

    // Entries without a value, with a value that is not finite or for no parameter are ignored.
    restoreText (*target,
                 stateText ("",
                            param ("nv_k47_grip_s", "40") + "<PresetBaseline><V id=\"nv_k47_grip_s\"/><V id=\"nv_k47_gain_s\" v=\"nan\"/>"
                                + "<V id=\"no_such\" v=\"1\"/><V id=\"nv_k47_energy_s\" v=\"1\"/><V id=\"nv_k47_energy_s\" v=\"2\"/></PresetBaseline>"));
    const auto second = target->getPresetBaseline();
    // The entry for Grip has no value, so its baseline follows the live 40 that came with the same
    // state. A bad entry affects only its own parameter.
    EXPECT_FLOAT_EQ (second.at ("nv_k47_grip_s"), 40.0f);
    EXPECT_FLOAT_EQ (second.at ("nv_k47_gain_s"), plain (*target, "nv_k47_gain_s"));
    EXPECT_FLOAT_EQ (second.at ("nv_k47_energy_s"), 2.0f); // the later entry wins
    EXPECT_EQ (second.count ("no_such"), 0u);
}

TEST (HostState, TheEditorsBaselineIsTakenBackOnlyForTheCurrentLoad)
{
    auto processor = makeProcessor (vst3);
    auto& p = *processor;
    // The editor hands a baseline back together with the load count it was read under, so that an
    // edit of an older state cannot overwrite the baseline of a newer one.
    const int loads = p.getStateLoadCount();

    auto edited = p.getPresetBaseline();
    edited["nv_k47_grip_s"] = 12.0f;
    p.setPresetBaselineIfCurrent (edited, loads + 1); // a count that belongs to no load
    EXPECT_NE (p.getPresetBaseline().at ("nv_k47_grip_s"), 12.0f);
    // An empty baseline is refused even with the right count, so the processor keeps the one it
    // has.
    p.setPresetBaselineIfCurrent ({}, loads);
    EXPECT_FALSE (p.getPresetBaseline().empty());
    p.setPresetBaselineIfCurrent (edited, loads);
    EXPECT_EQ (p.getPresetBaseline(), edited);

    // Restoring even an empty state raises the load count, which makes the count in loads outdated
    // for the next call.
    restoreText (p, stateText ("", ""));
    p.setPresetBaselineIfCurrent ({ { "nv_k47_grip_s", 1.0f } }, loads); // handed back after another state arrived
    EXPECT_NE (p.getPresetBaseline().at ("nv_k47_grip_s"), 1.0f);
}

TEST (HostState, WidthFormatOtherEntriesAndFreshness)
{
    // AAX is used because under other wrapper types the start-up Default has already written an
    // entry before the test begins.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    auto& p = *processor;
    EXPECT_TRUE (p.isFreshState());

    // A restored state is never fresh, even one that holds nothing the editor set.
    restoreText (p, stateText ("nv_k4748fmt=\"3\" other=\"kept\"", "<ABSlots/><Custom a=\"1\"/>" + extra ("nv_k99_future", "x")));
    EXPECT_FALSE (p.isFreshState());
    EXPECT_EQ (p.getStateFormat(), 3);
    EXPECT_EQ (p.getStoredEditorWidth(), 0);
    EXPECT_FALSE (p.getParameterState().state.getChildWithName ("ABSlots").isValid());

    const auto xml = unframe (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("other"), "kept");
    EXPECT_NE (xml->getChildByName ("Custom"), nullptr);
    EXPECT_EQ (extraCount (*xml, "nv_k99_future"), 1);

    restoreText (p, stateText ("nv_k4748_wwidth=\"1600\"", ""));
    EXPECT_EQ (p.getStoredEditorWidth(), 1600);
    // This state names no format, so it counts as 1. The 3 from the restore before must not
    // linger.
    EXPECT_EQ (p.getStateFormat(), 1);

    auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    // Choosing the reference ends freshness even when the choice is off.
    fresh->setMeterReference51 (false);
    EXPECT_FALSE (fresh->isFreshState());
}

TEST (HostState, ARestoreOffTheMessageThreadSeedsTheSlotsLaterOnceWithTheFirstBeforeValues)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    auto& p = *processor;
    p.abSlots.seedBoth ("Start"); // both slots hold Gain 0

    // The thread is joined at once, so nothing runs in parallel. What matters is only that the
    // restore happens off the message thread.
    const auto onHostThread = [&p] (const std::string& text)
    {
        std::thread thread ([&p, text] { restoreText (p, text); });
        thread.join();
    };

    // The first restore moves Gain; the second brings it back. Seen from before the
    // first restore, the other slot equals the live values, so both slots are seeded.
    onHostThread (stateText ("nv_k4748_loadedname=\"First\"", param ("nv_k47_gain_s", "5")));
    // Judged from the values just before this second restore, Gain would be 5 and differ from the
    // 0 in the other slot, and only the current slot would be seeded. The values from before the
    // first restore have to be kept until the seed runs.
    onHostThread (stateText ("nv_k4748_loadedname=\"Second\"", param ("nv_k47_gain_s", "0")));

    // Until the flush the slots keep their old content. The flush then seeds once, with the name
    // of the latest state; First never reaches a slot.
    EXPECT_TRUE (p.isSlotSeedPending());
    EXPECT_EQ (p.abSlots.getName (0), "Start");
    EXPECT_EQ (p.abSlots.getName (1), "Start");

    p.flushPendingSlotSeed();
    EXPECT_FALSE (p.isSlotSeedPending());
    EXPECT_EQ (p.abSlots.getName (0), "Second");
    EXPECT_EQ (p.abSlots.getName (1), "Second");

    // On the message thread the slots are seeded at once; with values before that
    // differ from the other slot, only the current slot takes the restore.
    setPlain (p, "nv_k47_gain_s", 4.0f);
    restoreText (p, stateText ("nv_k4748_loadedname=\"Third\"", param ("nv_k47_gain_s", "2")));
    EXPECT_FALSE (p.isSlotSeedPending());
    EXPECT_EQ (p.abSlots.getName (0), "Third");
    EXPECT_EQ (p.abSlots.getName (1), "Second");
    EXPECT_FLOAT_EQ (p.abSlots.getSlot (0).values.at ("nv_k47_gain_s"), 2.0f);
    EXPECT_FLOAT_EQ (p.abSlots.getSlot (1).values.at ("nv_k47_gain_s"), 0.0f);
}
