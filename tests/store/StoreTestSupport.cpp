/*
 * Gives the store tests an independent check of preset files, a way to run code on a small stack,
 * and a filled record with a field-by-field comparison. checkPresetFile takes the bytes apart with
 * plain string operations and a regular expression, not with the product's reader, so a mistake
 * shared by writer and reader still shows. It returns the entries in file order, unescaped, for
 * the caller to compare.
 */
#include "StoreTestSupport.h"

#include <cstring>
#include <regex>

namespace storetest
{
namespace
{
std::string unescape (const std::string& s)
{
    std::string out;
    // The loop has no step of its own: a plain character moves i by one, an entity moves it past
    // the semicolon.
    for (size_t i = 0; i < s.size();)
    {
        if (s[i] != '&')
        {
            out.push_back (s[i++]);
            continue;
        }

        const auto end = s.find (';', i);
        const auto name = s.substr (i + 1, end - i - 1);
        i = end + 1;

        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (! name.empty() && name[0] == '#')
        {
            // The number after # is read as decimal, so &#233; gives code 233, which is appended
            // as the two UTF-8 bytes of é.
            const auto code = (juce::juce_wchar) std::stoul (name.substr (1));
            out += juce::String::charToString (code).toStdString();
        }
        else
            ADD_FAILURE() << "unknown entity " << name;
    }
    return out;
}
} // namespace

std::vector<CheckedEntry> checkPresetFile (const juce::File& file)
{
    std::vector<CheckedEntry> entries;
    const auto block = readBytes (file);
    const std::string bytes ((const char*) block.getData(), block.getSize());

    // 9 bytes is the smallest frame: a 4-byte mark, a 4-byte length and the closing zero.
    if (bytes.size() < 9)
    {
        ADD_FAILURE() << "file of " << bytes.size() << " bytes";
        return entries;
    }

    EXPECT_EQ (bytes.substr (0, 4), "VC2!");
    // The length is little-endian and leaves out the 9 frame bytes: 2C 01 00 00 means 300, so the
    // file must have 309 bytes. The cast to unsigned char keeps a byte of 0x80 or more from being
    // sign-extended.
    const std::uint32_t length = (std::uint32_t) (unsigned char) bytes[4] | (std::uint32_t) (unsigned char) bytes[5] << 8
                                 | (std::uint32_t) (unsigned char) bytes[6] << 16 | (std::uint32_t) (unsigned char) bytes[7] << 24;
    EXPECT_EQ ((size_t) length + 9, bytes.size());
    if ((size_t) length + 9 != bytes.size())
        return entries;

    EXPECT_EQ (bytes.back(), '\0');
    const auto text = bytes.substr (8, length);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    for (unsigned char c : text)
        EXPECT_LT (c, 128) << "non-ASCII byte in the document";

    const std::string rootOpen = xmlDeclaration + "<K4748Tidewell fmt=\"1\">";
    const std::string rootClose = "</K4748Tidewell>";
    EXPECT_EQ (text.substr (0, rootOpen.size()), rootOpen);
    EXPECT_GE (text.size(), rootOpen.size() + rootClose.size());
    EXPECT_EQ (text.substr (text.size() - rootClose.size()), rootClose);

    auto body = text.substr (rootOpen.size(), text.size() - rootOpen.size() - rootClose.size());
    // The pattern fixes attribute order and spacing. The anchor ties each match to the start of
    // what remains, so stray content stops the loop and is reported below as unexpected.
    static const std::regex child (R"re(^<(PARAM|EXTRA) id="([^"]*)" value="([^"]*)"/>)re");
    std::smatch m;
    while (! body.empty() && std::regex_search (body, m, child))
    {
        entries.push_back ({ m[1].str(), unescape (m[2].str()), unescape (m[3].str()) });
        // m points into body, so the rest is copied out with str() before body is overwritten.
        body = m.suffix().str();
    }
    EXPECT_TRUE (body.empty()) << "unexpected content: " << body.substr (0, 80);

    // PARAMs first, ascending by id; then the fixed EXTRA sequence.
    size_t i = 0;
    std::string lastId;
    // The comparison is strict, so a repeated id fails as well as one out of order.
    for (; i < entries.size() && entries[i].tag == "PARAM"; ++i)
    {
        if (i > 0)
        {
            EXPECT_LT (lastId, entries[i].id);
        }
        lastId = entries[i].id;
    }

    const char* fixedStart[] = { "nv_k4748_presetname", "nv_k4748_presetnote", "nv_k4748_presettags" };
    for (const char* id : fixedStart)
    {
        EXPECT_LT (i, entries.size());
        if (i >= entries.size())
            return entries;
        EXPECT_EQ (entries[i].tag, "EXTRA");
        EXPECT_EQ (entries[i].id, id);
        ++i;
    }

    if (i < entries.size() && entries[i].id == "nv_k47_grstrip_maxrange")
        ++i;

    EXPECT_LT (i, entries.size());
    if (i < entries.size())
    {
        EXPECT_EQ (entries[i].id, "nv_k4748_versioncode");
        EXPECT_EQ (entries[i].value, "65538");
        ++i;
    }

    if (i < entries.size() && entries[i].id == "nv_k4748_wwidth")
        ++i;

    // A repeated or unknown entry, or a PARAM placed after the EXTRAs, stops the walk early and
    // leaves i short of the end.
    EXPECT_EQ (i, entries.size()) << "entries after the version code";
    return entries;
}

// Blocks until fn has finished, so a lambda may capture the caller's locals by reference. A stuck
// fn fails the test after 60 seconds.
void runOnSmallStack (std::function<void()> fn)
{
    struct Runner final : juce::Thread
    {
        explicit Runner (std::function<void()> f) : juce::Thread ("small stack", 1024 * 1024), work (std::move (f)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Runner runner (std::move (fn));
    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (60000));
}

// Sets each field that expectSameRecord compares, so a change to any of them is noticed.
k4748p::ValueRecord sentinelRecord()
{
    k4748p::ValueRecord r;
    r.name = "sentinel";
    r.note = "keep me";
    r.tags = { "kept" };
    r.format = 7;
    r.hasMode = true;
    r.mode = 3;
    r.values["nv_k47_gain_s"] = 4.5f;
    r.extras["nv_k47_grstrip_maxrange"] = "-8";
    return r;
}

void expectSameRecord (const k4748p::ValueRecord& a, const k4748p::ValueRecord& b)
{
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.note, b.note);
    EXPECT_EQ (a.tags, b.tags);
    EXPECT_EQ (a.format, b.format);
    EXPECT_EQ (a.hasMode, b.hasMode);
    EXPECT_EQ (a.mode, b.mode);
    EXPECT_EQ (a.values, b.values);
    EXPECT_EQ (a.extras, b.extras);
}

} // namespace storetest
