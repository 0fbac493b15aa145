/*
 * Checks how ValueRecord behaves as a plain value, and how two accessors treat good and bad
 * numbers. The first two tests use the record alone: its defaults, the independence of copies and
 * the order of its value map. The other two drive PresetValues over a map and SessionValues over
 * an XML tree through get, set and has. Both accessors write into the storage they were given, so
 * the tests look at that storage as well as at the accessor's answers.
 */
#include "store/ValueRecord.h"

#include <gtest/gtest.h>

#include <limits>

using namespace k4748p;

TEST (ValueRecord, DefaultsAndDeepCopies)
{
    const ValueRecord empty;
    EXPECT_EQ (empty.format, 1);
    EXPECT_FALSE (empty.hasMode);
    EXPECT_EQ (empty.mode, 0);
    EXPECT_TRUE (empty.name.isEmpty() && empty.note.isEmpty() && empty.tags.isEmpty());
    EXPECT_TRUE (empty.values.empty() && empty.extras.empty());

    ValueRecord source;
    source.name = "Pad";
    source.tags = { "warm" };
    source.values["nv_k47_gain_s"] = 1.5f;
    source.extras["nv_k47_grstrip_maxrange"] = "-6";

    // The copy overwrites existing entries and also adds new ones, so shared storage would show in
    // the source as a changed value or a changed size.
    ValueRecord copy = source;
    copy.values["nv_k47_gain_s"] = -3.0f;
    copy.values["nv_k48_drive_s"] = 2.0f;
    copy.extras["nv_k47_grstrip_maxrange"] = "-12";
    copy.tags.add ("dark");

    EXPECT_EQ (source.values.size(), 1u);
    EXPECT_EQ (source.values.at ("nv_k47_gain_s"), 1.5f);
    EXPECT_EQ (source.extras.at ("nv_k47_grstrip_maxrange"), "-6");
    EXPECT_EQ (source.tags.size(), 1);
}

TEST (ValueRecord, ValuesAreOrderedByIdCharacterByCharacter)
{
    ValueRecord record;
    for (const char* id : { "b", "B", "a", "ab", "_x" })
        record.values[id] = 0.0f;

    juce::StringArray order;
    for (const auto& entry : record.values)
        order.add (entry.first);

    // Character codes decide: B is 66, the underscore 95 and a 97, and a prefix such as a comes
    // before ab. A case-blind order would fail here.
    EXPECT_EQ (order, juce::StringArray ({ "B", "_x", "a", "ab", "b" }));
}

TEST (StoredValues, PresetValuesRefuseWhatIsNotFiniteAsAFloat)
{
    std::map<juce::String, float> values { { "g", 0.5f } };
    PresetValues access (values);

    // The last two are finite doubles beyond the float limit of about 3.4e38, so a finiteness
    // check on the double alone would let them through.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e39 })
    {
        access.set ("g", bad);
        access.set ("new", bad);
        EXPECT_EQ (values.size(), 1u) << bad;
        EXPECT_EQ (values.at ("g"), 0.5f) << bad;
    }

    access.set ("g", 0.1);
    EXPECT_EQ (values.at ("g"), 0.1f);
    // 0.1 has no exact float form, so what comes back is the narrowed value widened again, not the
    // double passed to set.
    EXPECT_EQ (access.get ("g", 7.0), (double) 0.1f);
    EXPECT_EQ (access.get ("absent", 7.25), 7.25);
    EXPECT_TRUE (access.has ("g"));
    EXPECT_FALSE (access.has ("absent"));
}

TEST (StoredValues, SessionValuesReadAndWritePARAMChildren)
{
    auto tree = juce::parseXML (R"(<STATE>
        <param id="a" value="0.25"/>
        <PARAM id="nan" value="nan"/>
        <PARAM id="inf" value="inf"/>
        <PARAM id="novalue"/>
        <PARAM id="a" value="9"/>
        </STATE>)");
    ASSERT_NE (tree, nullptr);
    SessionValues access (*tree);

    EXPECT_EQ (access.get ("a", -1.0), 0.25); // the first child with the id, tag ignoring case
    EXPECT_TRUE (access.has ("a"));

    for (const char* id : { "nan", "inf", "novalue", "absent" })
    {
        EXPECT_EQ (access.get (id, -1.0), -1.0) << id;
        EXPECT_FALSE (access.has (id)) << id;
    }

    // The old count is also the index of an appended child: five children before, so the new one
    // is child 5.
    const int before = tree->getNumChildElements();
    access.set ("fresh", 2.0);
    EXPECT_EQ (tree->getNumChildElements(), before + 1);
    EXPECT_EQ (tree->getChildElement (before)->getStringAttribute ("id"), "fresh");
    EXPECT_EQ (tree->getChildElement (before)->getStringAttribute ("value"), "2.0");

    // Two children carry this id; set has to change the one get reads and append nothing.
    access.set ("a", 0.5);
    EXPECT_EQ (tree->getNumChildElements(), before + 1);
    EXPECT_EQ (access.get ("a", -1.0), 0.5);

    access.set ("novalue", std::numeric_limits<double>::quiet_NaN());
    // Child 3 is the novalue element: a refused NaN must not even leave an empty attribute behind.
    EXPECT_FALSE (tree->getChildElement (3)->hasAttribute ("value"));
}
