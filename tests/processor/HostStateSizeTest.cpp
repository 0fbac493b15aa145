#include "StateTestSupport.h"

#include <cstdio>
#include <vector>

using namespace statetest;
using testsupport::makeProcessor;

// A restored state at the size limit must come back from the next save within it, or the
// session after that loses every setting.
namespace
{
constexpr auto vst3 = juce::AudioProcessor::wrapperType_VST3;
constexpr size_t limit = 65536;

std::string percent9g (double value)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

bool isMatch (const juce::String& id)
{
    return id == "nv_k47_match_btn" || id == "nv_k48_match_btn";
}

/** A value away from the default for every setting, in plain units. */
std::map<juce::String, float> chosenValues (PluginProcessor& p)
{
    std::map<juce::String, float> values;
    for (const auto& id : p.getParameterIds())
    {
        if (id == "nv_k47_gainreduction_val")
            continue;
        auto& parameter = testsupport::parameter (p, id);
        float plainValue = parameter.convertFrom0to1 (0.37f);
        if (parameter.convertTo0to1 (plainValue) == parameter.getDefaultValue())
            plainValue = parameter.convertFrom0to1 (0.83f);
        values[id] = plainValue;
    }
    return values;
}

std::string paramsText (const std::map<juce::String, float>& values)
{
    std::string text;
    for (const auto& [id, value] : values)
        text += param (toStd (id), percent9g (value));
    return text;
}

/** The state text that build gives for some padding, framed to exactly n bytes. */
template <typename Build>
juce::MemoryBlock framedTo (size_t n, Build&& build)
{
    const auto bare = frame (build (std::string())).getSize();
    EXPECT_LE (bare, n);
    return frame (build (std::string (n - bare, 'p')));
}

std::vector<std::string> unknownChildTexts (const juce::XmlElement& root)
{
    std::vector<std::string> texts;
    for (auto* child : root.getChildIterator())
        if (child->getTagName().startsWith ("Future"))
            texts.push_back (toStd (child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));
    return texts;
}

void expectValues (PluginProcessor& p, const std::map<juce::String, float>& values)
{
    for (const auto& [id, value] : values)
    {
        SCOPED_TRACE (toStd (id));
        EXPECT_NEAR (plain (p, id), isMatch (id) ? 0.0f : value, 1.0e-6f * (1.0f + std::abs (value)));
    }
}
} // namespace

TEST (HostStateSize, AStateAtTheLimitComesBackFromTheNextSaveWithinItWithEverySetting)
{
    auto probe = makeProcessor (vst3);
    const auto values = chosenValues (*probe);
    const auto params = paramsText (values);

    // Forty unknown children of about a kilobyte each; the padding goes into the last one.
    std::string unknown;
    for (int i = 0; i < 40; ++i)
        unknown += "<FutureModule index=\"" + std::to_string (i) + "\" data=\"" //
                   + std::string (1000, (char) ('a' + i % 26)) + "\"/>";
    std::string tiny;
    for (int i = 0; i < 6000; ++i)
        tiny += "<Future/>";

    // Grip's element written by hand, for the cases that pad inside it.
    auto withoutGrip = values;
    withoutGrip.erase ("nv_k47_grip_s");
    auto gripText = percent9g (values.at ("nv_k47_grip_s"));
    if (gripText.find ('.') == std::string::npos)
        gripText += ".";

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool dropsUnknownChildren;
    };
    // The padding goes between before and after: into the last unknown child, a root
    // attribute, an entry's value or a parameter's own text.
    const auto padded = [] (std::string rootBefore, std::string rootAfter, std::string before, std::string after)
    {
        const bool inRoot = ! rootAfter.empty();
        return framedTo (limit,
                         [=] (const std::string& pad)
                         {
                             return stateText (rootBefore + (inRoot ? pad : "") + rootAfter, //
                                               before + (inRoot ? "" : pad) + after);
                         });
    };
    const std::string last = "<FutureLast pad=\"";
    const std::string close = "\"/>";
    const std::string gripOpen = "<PARAM id=\"nv_k47_grip_s\" value=\"" + gripText;

    const Case cases[] = {
        { "unknown children", padded ("", "", params + unknown + last, close), true },
        { "unknown children between the known ones",
          padded ("", "", unknown + last, close + params + extra ("nv_k47_linkstate", "0")),
          true },
        { "many tiny unknown children", padded ("", "", params + tiny + last, close), true },
        { "an unknown root attribute", padded ("futureNote=\"", "\"", params, ""), false },
        { "a long editor width", padded ("nv_k4748_wwidth=\"", "\"", params, ""), false },
        { "a long value in a known extra entry",
          padded ("", "", params + "<EXTRA id=\"nv_k47_meterref_5_1\" value=\"", close),
          false },
        { "an unknown attribute on a parameter",
          padded ("", "", gripOpen + "\" note=\"", close + paramsText (withoutGrip)),
          false },
        { "a long value of a parameter", padded ("", "", gripOpen, close + paramsText (withoutGrip)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (c.state.getSize(), limit);

        auto first = makeProcessor (vst3);
        restore (*first, c.state);
        ASSERT_EQ (first->getStateLoadCount(), 1) << "the fixture itself is accepted";

        const auto saved = save (*first);
        EXPECT_LE (saved.getSize(), limit);

        auto second = makeProcessor (vst3);
        restore (*second, saved);
        ASSERT_EQ (second->getStateLoadCount(), 1) << "the saved state is accepted";
        expectValues (*second, values);

        // And once more: a save of the restored save stays within the limit too.
        EXPECT_LE (save (*second).getSize(), limit);

        if (c.dropsUnknownChildren)
        {
            // The unknown children kept are the first ones, each whole and in order, and
            // the first one dropped would not have fitted.
            const auto original = unknownChildTexts (*unframe (c.state));
            const auto kept = unknownChildTexts (*unframe (saved));
            ASSERT_LT (kept.size(), original.size());
            for (size_t i = 0; i < kept.size(); ++i)
                EXPECT_EQ (kept[i], original[i]) << i;
            EXPECT_GT (saved.getSize() + original[kept.size()].size(), limit);
        }
    }
}

TEST (HostStateSize, UnknownEntriesOfAStateWellWithinTheLimitAreAllKept)
{
    auto probe = makeProcessor (vst3);
    const auto values = chosenValues (*probe);
    const std::string unknown = "<FutureModule index=\"1\" data=\"abc\"/>" + extra ("nv_k49_future", "7") + "<FutureOther/>";

    auto first = makeProcessor (vst3);
    restoreText (*first, stateText ("futureNote=\"kept\"", paramsText (values) + unknown));
    const auto xml = unframe (save (*first));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getStringAttribute ("futureNote"), "kept");
    const std::vector<std::string> expected { "<FutureModule index=\"1\" data=\"abc\"/>", "<FutureOther/>" };
    EXPECT_EQ (unknownChildTexts (*xml), expected);
    bool futureExtra = false;
    for (auto* e : xml->getChildWithTagNameIterator ("EXTRA"))
        futureExtra = futureExtra || (e->getStringAttribute ("id") == "nv_k49_future" && e->getStringAttribute ("value") == "7");
    EXPECT_TRUE (futureExtra);
}
