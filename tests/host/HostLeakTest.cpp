// JUCE's leak detector and assertions over a host's editor cycles. The checked bundle is the
// plug-in built with the detector on and every assertion written to stderr; a child process
// hosts it and exits normally, so the module's statics, and with them the detector, end.
#include "../support/ChildTest.h"
#include "HostEditorRig.h"
#include "HostKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
using namespace hostrig;

constexpr const char* bundleVariable = "TIDEWELL_CHECKED_BUNDLE";
constexpr const char* leakSwitch = "TIDEWELL_TEST_LEAK_ONE_COMPONENT";
constexpr const char* childTest = "HostLeakChild.FiftyEditorCyclesThenTwoEditorsAtOnce";

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const juce::String& bundle)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin (bundle, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    return plugin;
}

/** The lines by which JUCE reports a leak, a dangling deletion or a failed assertion. */
std::vector<std::string> juceComplaints (const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
        if (line.find ("JUCE Assertion failure") != std::string::npos || line.find ("Leaked objects") != std::string::npos ||
            line.find ("Dangling pointer") != std::string::npos)
            found.push_back (line);
    return found;
}

std::string readAll (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** A fresh HOME with its XDG folders, removed afterwards. */
struct ChildHome
{
    ChildHome() { folder.createDirectory(); }
    ~ChildHome() { folder.deleteRecursively(); }

    std::vector<std::pair<std::string, std::string>> variables() const
    {
        const auto path = [this] (const char* sub) { return folder.getChildFile (sub).getFullPathName().toStdString(); };
        return {{"HOME", folder.getFullPathName().toStdString()},
                {"XDG_CONFIG_HOME", path (".config")},
                {"XDG_DATA_HOME", path (".local/share")},
                {"XDG_DOCUMENTS_DIR", path ("Documents")}};
    }

    // A unique name: the two checks run side by side and a "free" name could be picked by both.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tidewell-leak-home-" + juce::Uuid().toString());
};

struct ChildRun
{
    testsupport::ChildOutcome outcome;
    std::string out, err;
};

ChildRun hostCheckedBundleInChild (bool leakOnPurpose)
{
    ChildHome home;
    auto variables = home.variables();
    variables.emplace_back (bundleVariable, TIDEWELL_CHECKED_VST3_BUNDLE_PATH);
    if (leakOnPurpose)
        variables.emplace_back (leakSwitch, "1");
    const auto out = home.folder.getChildFile ("child-stdout.txt"), err = home.folder.getChildFile ("child-stderr.txt");

    ChildRun run;
    run.outcome = testsupport::runTestInChild (
        childTest, variables, 600, out.getFullPathName().toStdString(), err.getFullPathName().toStdString());
    run.out = readAll (out);
    run.err = readAll (err);
    return run;
}

void expectChildRanAndPassed (const ChildRun& run)
{
    EXPECT_TRUE (run.outcome.passed()) << "hung " << run.outcome.hung << ", crashed " << run.outcome.crashed << ", exit "
                                       << run.outcome.exitStatus << "\n"
                                       << run.out << run.err;
    // A skipped child would pass without hosting anything.
    EXPECT_NE (run.out.find (std::string ("[       OK ] ") + childTest), std::string::npos) << run.out;
}
} // namespace

// Runs only as the child of the tests below, which name the bundle to host.
TEST (HostLeakChild, FiftyEditorCyclesThenTwoEditorsAtOnce)
{
    const auto bundle = juce::SystemStats::getEnvironmentVariable (bundleVariable, {});
    if (bundle.isEmpty())
        GTEST_SKIP() << "runs as the child of HostLeakCheck";
    ASSERT_TRUE (haveDisplay()) << "the child needs the display its parent had";

    {
        auto plugin = loadPrepared (bundle);
        ASSERT_NE (plugin, nullptr);
        {
            AudioThread audio (*plugin);
            for (int cycle = 0; cycle < 50; ++cycle)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
                ASSERT_NE (editor, nullptr) << cycle;
                {
                    HostWindow host (*editor);
                    ASSERT_TRUE (editor->isShowing()) << cycle;
                    pump (20);
                }
                editor.reset();
                pump (5);
            }
            EXPECT_GT (audio.blocks.load(), 50);
        }
        plugin->releaseResources();
    }

    auto first = loadPrepared (bundle), second = loadPrepared (bundle);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    {
        AudioThread audioA (*first), audioB (*second);
        std::unique_ptr<juce::AudioProcessorEditor> a (first->createEditor()), b (second->createEditor());
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        {
            HostWindow hostA (*a), hostB (*b);
            EXPECT_TRUE (a->isShowing());
            EXPECT_TRUE (b->isShowing());
            pump (300);
        }
        a.reset();
        b.reset();
    }
    first->releaseResources();
    second->releaseResources();
}

TEST (HostLeakCheck, EditorCyclesAndTwoEditorsLeaveTheLeakDetectorAndAssertionsSilent)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    const auto run = hostCheckedBundleInChild (false);
    expectChildRanAndPassed (run);
    const auto complaints = juceComplaints (run.err);
    EXPECT_TRUE (complaints.empty()) << complaints.size() << " complaint(s) from JUCE:\n" << run.err;
}

// The check above is only as good as its power to fail: one leaked component must trip it.
TEST (HostLeakCheck, OneDeliberatelyLeakedComponentIsReported)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    const auto run = hostCheckedBundleInChild (true);
    expectChildRanAndPassed (run);
    const auto complaints = juceComplaints (run.err);
    ASSERT_FALSE (complaints.empty()) << run.err;
    for (const auto& line : complaints)
        EXPECT_NE (line.find ("juce_LeakedObjectDetector.h"), std::string::npos) << line;
}
