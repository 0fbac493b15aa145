/*
 * Exercises the preset file format from number text up to whole files, along with the nesting
 * check applied before XML is parsed. Files made by writePresetFile are examined by
 * checkPresetFile and then read back. Input the writer would not produce is assembled as text,
 * wrapped by frame or writeFramed and given to the reader. Where a read must fail, the record
 * starts as sentinelRecord() and is compared with a fresh one, so a partly filled result shows up.
 */
#include "StoreTestSupport.h"

#include "store/PresetFile.h"
#include "store/XmlGuard.h"

#include <cmath>

using namespace k4748p;
using namespace storetest;

namespace
{
const std::string rootOpen = xmlDeclaration + "<K4748Tidewell fmt=\"1\">";
const std::string rootClose = "</K4748Tidewell>";

std::string presetText (const std::string& children)
{
    return rootOpen + children + rootClose;
}

// The arguments go into the markup unescaped, so a caller must pass text that is already valid
// inside an attribute. The extra helper works the same way, which lets a test store a character
// reference.
std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

std::string extra (const std::string& id, const std::string& value)
{
    return "<EXTRA id=\"" + id + "\" value=\"" + value + "\"/>";
}

// The note holds characters that need escaping in an attribute (ampersand, angle brackets, quotes)
// as well as a two-byte and a four-byte UTF-8 character, so a round trip covers both escaping and
// encoding.
ValueRecord fullRecord()
{
    ValueRecord r;
    r.name = "ignored inside the file";
    r.note = juce::String::fromUTF8 ("Gro\xc3\x9f & <loud> \"quoted\" \xf0\x9f\x8e\xb9");
    r.tags = { "warm", "bass", "dark" };
    r.values["nv_k47_gain_s"] = -3.5f;
    r.values["nv_k47_ceiling_s"] = -0.1f;
    r.values["nv_k48_flavor_s"] = 2.0f;
    r.values["nv_k4748_bypass_btn"] = 1.0f;
    r.extras["nv_k47_grstrip_maxrange"] = "-6";
    return r;
}

// The depth of a parsed tree, walked without recursion.
int treeDepth (const juce::XmlElement& root)
{
    int deepest = 0;
    // Each entry pairs an element with its depth, the root being 1. The order of visits does not
    // matter because the deepest value is kept, and an explicit stack keeps a deep tree from using
    // up the call stack.
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);
        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.emplace_back (child, depth + 1);
    }
    return deepest;
}
} // namespace

//==============================================================================
TEST (PresetValueText, NumberFormats)
{
    struct FixedCase
    {
        double x;
        int decimals;
        const char* text;
    };

    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and 0.125 gives 0.13. A value that
    // rounds to zero loses its minus sign, so -0.001 becomes 0.00.
    const FixedCase fixed[] = {
        { -3.5, 2, "-3.50" }, { -3.4, 0, "-3" }, { 2.5, 0, "3" }, { -2.5, 0, "-3" },
        { 0.125, 2, "0.13" }, { -0.001, 2, "0.00" }, { 1234.5678, 3, "1234.568" }, { 0.0, 1, "0.0" },
    };
    for (const auto& c : fixed)
        EXPECT_EQ (formatFixed (c.x, c.decimals), c.text) << c.x << " / " << c.decimals;

    struct CompactCase
    {
        double x;
        const char* text;
    };

    // At most six decimals are kept and trailing zeros are dropped: a third gives 0.333333 and 2.0
    // gives 2. -0.0000004 rounds to nothing and is written as 0 without a sign.
    const CompactCase compact[] = {
        { 0.25, "0.25" }, { 2.0, "2" }, { 1.0 / 3.0, "0.333333" }, { -0.0000004, "0" }, { -12.0, "-12" }, { 100.0, "100" },
    };
    for (const auto& c : compact)
        EXPECT_EQ (formatCompact (c.x), c.text) << c.x;

    struct PlacesCase
    {
        double x;
        int places;
    };

    // The result is the smallest number of decimals that shows the value, up to six. 0.000001
    // still needs 6; 0.0000001 does not fit and gives -1, which callers must treat as "no fixed
    // format".
    const PlacesCase places[] = {
        { 0.01, 2 }, { -12.0, 0 }, { 0.05, 2 }, { 0.0000001, -1 }, { 0.0, 0 }, { 0.1, 1 }, { 0.000001, 6 }, { 2.5, 1 },
    };
    for (const auto& c : places)
        EXPECT_EQ (decimalPlacesOf (c.x), c.places) << c.x;
}

TEST (PresetValueText, WithAndWithoutParameterRanges)
{
    // The step of 0.01 sets the number of decimals, so each value of this range is written with
    // two of them. The next range has no step and uses the compact form.
    const juce::NormalisableRange<float> stepped (-12.0f, 6.0f, 0.01f);
    const juce::NormalisableRange<float> continuous (0.0f, 10.0f);
    const juce::NormalisableRange<float> oddStep (0.0f, 1.0f, 0.0000001f);

    EXPECT_EQ (formatParameterValue (-3.5, stepped), "-3.50");
    EXPECT_EQ (formatParameterValue (-3.504, stepped), "-3.50"); // snapped to the step first
    EXPECT_EQ (formatParameterValue (0.25, continuous), "0.25");
    EXPECT_EQ (formatParameterValue (2.0, continuous), "2");
    EXPECT_EQ (formatParameterValue (0.5, oddStep), "0.5");      // no place count fits: compact form

    TempFolder temp;
    ValueRecord record;
    record.values["stepped"] = -3.5f;
    record.values["quarter"] = 0.25f;
    record.values["two"] = 2.0f;

    ParameterRanges ranges;
    ranges.add ("stepped", stepped);
    ranges.add ("quarter", continuous);
    ranges.add ("two", continuous);

    struct Case
    {
        const ParameterRanges* ranges;
        std::map<std::string, std::string> expected;
    };

    // The same record is written twice. With ranges, the step turns -3.5 into -3.50 and the
    // continuous 2 has no decimals; without ranges the file holds -3.5 and 2.0.
    const Case cases[] = {
        { &ranges, { { "stepped", "-3.50" }, { "quarter", "0.25" }, { "two", "2" } } },
        { nullptr, { { "stepped", "-3.5" }, { "quarter", "0.25" }, { "two", "2.0" } } },
    };

    for (const auto& c : cases)
    {
        const auto file = temp.file ("Values.K4748Preset");
        ASSERT_TRUE (writePresetFile (file, record, c.ranges, false));
        std::map<std::string, std::string> written;
        for (const auto& e : checkPresetFile (file))
            if (e.tag == "PARAM")
                written[e.id] = e.value;
        EXPECT_EQ (written, c.expected);
    }
}

//==============================================================================
TEST (PresetFileWriter, EveryFilePassesTheIndependentCheck)
{
    TempFolder temp;

    // A default record has no values, tags or note, and must still give a valid file.
    ValueRecord bare;
    ValueRecord withoutExtras = fullRecord();
    withoutExtras.extras.clear();
    ValueRecord withUnknownExtra = fullRecord();
    // The writer has to drop an extra key it does not know instead of passing it through, and must
    // do the same with a window width when the file is not the Default.
    withUnknownExtra.extras["not_a_preset_key"] = "x";
    withUnknownExtra.extras["nv_k4748_wwidth"] = "1500";

    const ValueRecord* records[] = { &bare, &withoutExtras, &withUnknownExtra };

    for (const auto* record : records)
    {
        const auto file = temp.file ("Checked.K4748Preset");
        ASSERT_TRUE (writePresetFile (file, *record, nullptr, false));
        const auto entries = checkPresetFile (file);

        size_t params = 0;
        for (const auto& e : entries)
        {
            params += e.tag == "PARAM" ? 1 : 0;
            EXPECT_NE (e.id, "not_a_preset_key");
            EXPECT_NE (e.id, "nv_k4748_wwidth"); // only the Default stores a width
        }
        // Equal counts show that no value was lost and none was written twice.
        EXPECT_EQ (params, record->values.size());
    }
}

TEST (PresetFileWriter, WriteThenReadGivesTheSameRecord)
{
    TempFolder temp;
    const auto original = fullRecord();
    const auto file = temp.file ("Round Trip.K4748Preset");

    ASSERT_TRUE (writePresetFile (file, original, nullptr, false));
    checkPresetFile (file);

    ValueRecord back;
    ASSERT_TRUE (readPresetFile (file, back));

    auto expected = original;
    // fullRecord() carries a different name on purpose: if the reader took the name from the
    // record's stored text, this comparison would fail.
    expected.name = "Round Trip"; // the file's name, not the stored one
    expectSameRecord (back, expected);
}

TEST (PresetFileWriter, WritesIntoAMissingFolder)
{
    TempFolder temp;
    // Neither a nor b exists, so the writer must create both levels before it can write the file.
    const auto file = temp.folder.getChildFile ("a/b/New.K4748Preset");
    ASSERT_TRUE (writePresetFile (file, fullRecord(), nullptr, true));
    checkPresetFile (file);
}

namespace
{
// The locator is a function without parameters, so it takes its answer from this variable. The
// test must assign it before anything asks for the Default's path.
juce::File defaultForTest;
juce::File locateTestDefault()
{
    return defaultForTest;
}
} // namespace

TEST (PresetFileWriter, TheDefaultKeepsItsStoredWindowWidth)
{
    TempFolder temp;
    defaultForTest = temp.file ("Default.K4748Preset");
    setDefaultPresetLocator (&locateTestDefault);

    // The file on disk holds a width that fullRecord() lacks. The save must therefore fetch 1600
    // from the old file before replacing it, while the old note gives way to the new one.
    writeFramed (defaultForTest, presetText (extra ("nv_k4748_presetnote", "old") + extra ("nv_k4748_wwidth", "1600")));

    // The path is compared ignoring letter case.
    const auto spelledOtherwise = temp.file ("DEFAULT.k4748preset");
    EXPECT_TRUE (isDefaultPresetPath (spelledOtherwise));

    ASSERT_TRUE (writePresetFile (defaultForTest, fullRecord(), nullptr, false));
    const auto entries = checkPresetFile (defaultForTest);
    ASSERT_FALSE (entries.empty());
    // The width is expected as the last entry, after the record's own extras.
    EXPECT_EQ (entries.back().id, "nv_k4748_wwidth");
    EXPECT_EQ (entries.back().value, "1600");
    EXPECT_EQ (readStoredWindowWidth (defaultForTest), 1600);

    // Any other preset never stores the width.
    const auto other = temp.file ("Other.K4748Preset");
    ASSERT_TRUE (writePresetFile (other, fullRecord(), nullptr, false));
    for (const auto& e : checkPresetFile (other))
        EXPECT_NE (e.id, "nv_k4748_wwidth");

    // The locator stays installed between tests, so it is cleared here. With none set, no path
    // counts as the Default, not even the one used above.
    setDefaultPresetLocator (nullptr);
    EXPECT_FALSE (isDefaultPresetPath (defaultForTest));
}

TEST (PresetFileWriter, StoredWindowWidthBounds)
{
    struct Case
    {
        const char* stored;
        int width;
    };

    // Accepted widths run from 721 to 16384, and 0 means no usable width. Halves round to the even
    // neighbour: 1442.5 gives 1442 and 1443.5 gives 1444.
    const Case cases[] = {
        { "720", 0 }, { "16385", 0 }, { "721", 721 }, { "16384", 16384 }, { "1442.5", 1442 }, { "1443.5", 1444 },
        { "abc", 0 }, { "nan", 0 }, { "", 0 }, { "1e300", 0 },
    };

    for (const auto& c : cases)
    {
        // The second entry is valid on purpose. For "720" the result is still 0 and not 1000, so a
        // bad first entry does not make the search go on.
        auto doc = juce::parseXML (presetText (extra ("nv_k4748_wwidth", c.stored) + extra ("nv_k4748_wwidth", "1000")));
        ASSERT_NE (doc, nullptr);
        EXPECT_EQ (windowWidthFromDocument (*doc), c.width) << c.stored; // the first entry decides
    }
}

//==============================================================================
TEST (PresetFileReader, ReadsWhatTheFormatAllows)
{
    TempFolder temp;
    const auto file = temp.file ("Read Me.K4748Preset");

    // One document gathers the lenient cases. The later of two b entries wins; entries without a
    // value or with an empty id are skipped; a lower-case tag is accepted. The stored name, the
    // unknown extra, the window width and the unknown element leave no trace in the record.
    writeFramed (file, xmlDeclaration + "<K4748Tidewell>"
                           + param ("b", "1") + param ("a", "0.5") + param ("b", "2") + "<PARAM id=\"novalue\"/>"
                           + param ("", "3") + "<param id=\"lower\" value=\"4\"/>"
                           + extra ("nv_k4748_presetname", "Stored Name") + extra ("nv_k4748_presettags", "a, ,b, ")
                           + extra ("nv_k47_grstrip_maxrange", "-4") + extra ("unknown", "x") + extra ("nv_k4748_wwidth", "900")
                           + "<OTHER/>" + rootClose);

    ValueRecord r;
    ASSERT_TRUE (readPresetFile (file, r));
    EXPECT_EQ (r.name, "Read Me");
    EXPECT_EQ (r.format, 1); // no fmt attribute
    EXPECT_EQ (r.values, (std::map<juce::String, float> { { "a", 0.5f }, { "b", 2.0f }, { "lower", 4.0f } }));
    EXPECT_EQ (r.tags, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (r.extras, (std::map<juce::String, juce::String> { { "nv_k47_grstrip_maxrange", "-4" } }));
    EXPECT_FALSE (r.hasMode);

    // The same record is reused, so the empty value map afterwards shows that a read replaces old
    // content instead of merging into it. A higher format number is accepted and reported.
    writeFramed (file, xmlDeclaration + "<K4748Tidewell fmt=\"3\"/>");
    ASSERT_TRUE (readPresetFile (file, r));
    EXPECT_EQ (r.format, 3);
    EXPECT_TRUE (r.values.empty());
}

TEST (PresetFileReader, ValuesThatAreNotFiniteFloatsAreSkipped)
{
    TempFolder temp;
    const auto file = temp.file ("Values.K4748Preset");

    // 1e300 and -1e39 are finite as double but exceed the float range of about 3.4e38, while 1e999
    // overflows double as well. "1.5x" starts with a number, yet trailing text disqualifies it.
    // Each time the good neighbour must survive.
    for (const char* bad : { "1e300", "-1e39", "nan", "inf", "-inf", "", "abc", "1.5x", "1e999" })
    {
        writeFramed (file, presetText (param ("good", "0.75") + param ("bad", bad)));
        ValueRecord r;
        ASSERT_TRUE (readPresetFile (file, r)) << bad;
        EXPECT_EQ (r.values, (std::map<juce::String, float> { { "good", 0.75f } })) << bad;
    }
}

TEST (PresetFileReader, AWrittenNoteReadsBackWhole)
{
    TempFolder temp;
    const auto file = temp.file ("Note.K4748Preset");

    // 1,000 one-byte characters, then 1,024 bytes of two-byte characters: both within the write limit.
    for (const auto& note : { juce::String::repeatedString ("n", 1000),
                              juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 512) })
    {
        ValueRecord record;
        record.note = note;
        ASSERT_TRUE (writePresetFile (file, record, nullptr, false));
        ValueRecord back;
        ASSERT_TRUE (readPresetFile (file, back));
        EXPECT_EQ (back.note, note);
    }

    // A longer stored note is cut on a character boundary at the same limit.
    writeFramed (file, presetText (extra ("nv_k4748_presetnote", std::string (1023, 'x') + "&#233;tail")));
    ValueRecord cut;
    ASSERT_TRUE (readPresetFile (file, cut));
    EXPECT_EQ (cut.note, juce::String::repeatedString ("x", 1023));
}

TEST (PresetFileReader, SizeLimits)
{
    TempFolder temp;
    const auto file = temp.file ("Size.K4748Preset");
    constexpr size_t limit = 1048576;

    // Builds text whose framed file has exactly the wanted size. The 9 bytes taken off are the
    // frame: four of magic, four of length and one terminating zero. The shell is the same
    // document with an empty note, so the rest is padding.
    auto textOfSize = [] (size_t fileBytes)
    {
        const auto shell = presetText (extra ("nv_k4748_presetnote", ""));
        return presetText (extra ("nv_k4748_presetnote", std::string (fileBytes - 9 - shell.size(), 'p')));
    };

    writeFramed (file, textOfSize (limit));
    ASSERT_EQ (file.getSize(), (juce::int64) limit);
    ValueRecord r;
    EXPECT_TRUE (readPresetFile (file, r));

    // One byte more than the accepted size: the limit itself is allowed, and the file's size
    // including its frame is what counts.
    writeFramed (file, textOfSize (limit + 1));
    ASSERT_EQ (file.getSize(), (juce::int64) limit + 1);
    auto untouched = sentinelRecord();
    EXPECT_FALSE (readPresetFile (file, untouched));
    expectSameRecord (untouched, sentinelRecord());
}

TEST (PresetFileReader, BrokenAndHostileFilesAreRefusedAndTheRecordIsUntouched)
{
    TempFolder temp;
    const auto good = presetText (param ("a", "1"));

    // The tags are opened and never closed, so every repetition goes one level deeper. The between
    // text follows each tag and can hold characters that look like the end of an element.
    auto nested = [] (const std::string& open, const std::string& between, int depth)
    {
        std::string s = rootOpen;
        s.reserve (s.size() + (open.size() + between.size()) * (size_t) depth + rootClose.size());
        for (int i = 0; i < depth; ++i)
            s += open + between;
        return s + rootClose;
    };

    // Places the tags between an ampersand and a semicolon, where a scan that skips entity names
    // would not see them.
    auto nestedByEntity = [] (int depth)
    {
        std::string s = rootOpen + "&";
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        return s + ";" + rootClose;
    };

    struct Case
    {
        const char* what;
        std::string bytes;
        bool documentReadable = false; // refused for its root, not for its bytes
    };

    // The length cases vary the frame around good XML: zero, a top bit that makes a signed 32-bit
    // number negative, and 100 bytes more than the file has. The two wrong roots are well-formed
    // documents, which is why they alone are marked readable.
    std::vector<Case> cases = {
        { "empty", "" },
        { "8 bytes", frame ("").substr (0, 8) },
        { "wrong magic", "VC3!" + frame (good).substr (4) },
        { "length 0", frame (good, 0) },
        { "length with the top bit", frame (good, 0x80000000u | (std::uint32_t) good.size()) },
        { "length beyond the file", frame (good, (std::uint32_t) good.size() + 100) },
        { "wrong root case", frame (xmlDeclaration + "<k4748tidewell fmt=\"1\">" + param ("a", "1") + "</k4748tidewell>"), true },
        { "other root", frame (xmlDeclaration + "<Other/>"), true },
        { "not XML", frame ("just some text") },
        { "truncated XML", frame (good.substr (0, rootOpen.size() + 10)) },
        { "invalid UTF-8", frame (rootOpen + "\xff\xfe" + rootClose) },
        { "DOCTYPE with entities", frame ("<?xml version=\"1.0\"?><!DOCTYPE K4748Tidewell [<!ENTITY a \"<PARAM id='x' value='1'/>\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                          + rootOpen.substr (xmlDeclaration.size()) + "&b;" + rootClose) },
        { "doctype in lower case", frame ("<!doctype x>" + good) },
        { "over 1 MiB", frame (presetText (extra ("nv_k4748_presetnote", std::string (1048576, 'x')))) },
    };

    // Both depths are far beyond the limit of 64. Parsing such input with one call per level would
    // need a very large stack.
    for (int depth : { 20000, 200000 })
    {
        const auto d = std::to_string (depth);
        cases.push_back ({ "underscore tags", frame (nested ("<_a>", "", depth)) });
        cases.push_back ({ "blank after <", frame (nested ("< a>", "", depth)) });
        cases.push_back ({ "/> in text", frame (nested ("<a>", "/>", depth)) });
        cases.push_back ({ "markup in an entity name", frame (nestedByEntity (depth)) });
    }

    const auto file = temp.file ("Hostile.K4748Preset");

    for (const auto& c : cases)
    {
        writeBytes (file, c.bytes.data(), c.bytes.size());

        // On a small stack, recursion into deep input would crash instead of returning false, so
        // passing shows that the nesting is refused before the recursive parse.
        runOnSmallStack ([&]
                         {
                             auto untouched = sentinelRecord();
                             EXPECT_FALSE (readPresetFile (file, untouched)) << c.what;
                             expectSameRecord (untouched, sentinelRecord());
                             EXPECT_EQ (readPresetXml (file) != nullptr, c.documentReadable) << c.what;
                         });
    }

    // And what is not a regular file at all.
    const auto folder = temp.file ("Folder.K4748Preset");
    ASSERT_TRUE (folder.createDirectory());
    auto untouched = sentinelRecord();
    EXPECT_FALSE (readPresetFile (folder, untouched));
    EXPECT_FALSE (readPresetFile (temp.file ("Missing.K4748Preset"), untouched));
    EXPECT_FALSE (readPresetFile (juce::File(), untouched));
    expectSameRecord (untouched, sentinelRecord());
}

//==============================================================================
TEST (XmlNesting, DepthLimitAtSixtyFour)
{
    // The root is level 1, so the loops start at 1 and add depth - 1 elements: 64 gives the root
    // and 63 nested tags.
    auto nestedDocument = [] (int depth)
    {
        std::string s = xmlDeclaration + "<K4748Tidewell>";
        for (int i = 1; i < depth; ++i)
            s += "<a>";
        for (int i = 1; i < depth; ++i)
            s += "</a>";
        return s + rootClose;
    };

    const auto ok = nestedDocument (64);
    const auto tooDeep = nestedDocument (65);
    EXPECT_EQ (xmlNestingDepth (ok), 64);
    EXPECT_EQ (xmlNestingDepth (tooDeep), 65);

    const auto okBytes = frame (ok);
    const auto deepBytes = frame (tooDeep);
    auto parsed = decodeBinaryXml (okBytes.data(), okBytes.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (treeDepth (*parsed), 64);
    // 65 levels are well-formed XML, so the null result comes from the depth limit and not from a
    // parse error.
    EXPECT_EQ (decodeBinaryXml (deepBytes.data(), deepBytes.size()), nullptr);
}

TEST (XmlNesting, WalkAgreesWithTheParsedTree)
{
    // Each of these parses; the walk must see exactly the depth JUCE built.
    const char* documents[] = {
        "<r/>",
        "<r><a/><b/></r>",
        "<r><a><b><c/></b></a></r>",
        "<r>/> /> /><a><b/></a></r>",
        "<r>< a>< b></b></a></r>",
        "<r><_a><_b><_c/></_b></_a></r>",
        "<r><!-- <a><a><a> --><a/></r>",
        "<r><![CDATA[<a><a><a>]]><a><b/></a></r>",
        "<r><?pi <a><a> ?><a/></r>",
        "<r a=\"<x><y>\" b='/>'><c>text &amp; &lt;d&gt;</c></r>",
        "<r>&<a><b/></a>;</r>",
        "<r>&<a/><b/>;<c/></r>",
        "<r>\r\n  <a>\r\n <b></b>\r\n</a>\r\n</r>",
        "<r><a></a><b><c><d/></c></b></r>",
    };

    for (const char* text : documents)
    {
        const auto document = juce::parseXML (juce::String (text));
        ASSERT_NE (document, nullptr) << text;
        EXPECT_EQ (xmlNestingDepth (juce::String (text)), treeDepth (*document)) << text;
    }
}

TEST (XmlNesting, BypassFormsAreCountedInFull)
{
    auto repeat = [] (const std::string& piece, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };

    // Each would pass a count of '<' + letter against '</' and '/>' alone.
    EXPECT_GE (xmlNestingDepth (juce::String ("<r>" + repeat ("<_a>", 100))), 101);
    EXPECT_GE (xmlNestingDepth (juce::String ("<r>" + repeat ("< a>", 100))), 101);
    EXPECT_GE (xmlNestingDepth (juce::String ("<r>" + repeat ("<a>/>", 100))), 101);
    EXPECT_GE (xmlNestingDepth (juce::String ("<r>&" + repeat ("<a>", 100) + ";</r>")), 101);
    // The keyword is found in any mix of letter case, also behind an XML declaration.
    EXPECT_TRUE (holdsDoctype ("<?xml?><!DocType x []><x/>"));
}
