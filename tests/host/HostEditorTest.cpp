// The plug-in's editor opened by a host: JUCE's VST3 hosting embeds it in a window under Xvfb.
#include "../support/DefaultPresetTestLock.h"
#include "HostEditorRig.h"
#include "HostKit.h"
#include "XTestScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>

namespace
{
using namespace hostrig;

/** Resident memory of this process in KiB. */
long residentKiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

std::unique_ptr<juce::AudioPluginInstance> load()
{
    const juce::InterProcessLock::ScopedLockType defaultLock (testsupport::defaultPresetTestLock());
    juce::String error;
    auto plugin = hostkit::loadPlugin (TIDEWELL_VST3_BUNDLE_PATH, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

} // namespace

TEST (HostEditor, OpensAtTheDesignSizeResizesByAspectAndCloses)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1442);
    EXPECT_EQ (editor->getHeight(), 643);
    {
        HostWindow host (*editor);
        // The host asks for 1000 wide; the plug-in answers with its own shape.
        editor->setSize (1000, 600);
        pump (300);
        host.window.setSize (editor->getWidth(), editor->getHeight());
        pump (600);
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_NEAR (editor->getHeight(), 446, 1);
    }
    editor.reset();
    plugin->releaseResources();
}

TEST (HostEditor, FiftyOpenAndCloseCyclesWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    long afterWarmUp = 0;
    {
        AudioThread audio (*plugin);
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
            ASSERT_NE (editor, nullptr) << cycle;
            {
                HostWindow host (*editor);
                pump (20);
            }
            editor.reset();
            pump (5);
            if (cycle == 9)
                afterWarmUp = residentKiB();
        }
        EXPECT_GT (audio.blocks.load(), 50);
    }
    const long growth = residentKiB() - afterWarmUp;
    std::cout << "resident growth over 40 cycles: " << growth << " KiB\n";
    // Forty further cycles; a leaked editor with its images would add megabytes each.
    EXPECT_LT (growth, 24 * 1024) << growth << " KiB";
    plugin->releaseResources();
}

TEST (HostEditor, TwoInstancesShowTwoEditorsAtOnce)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> a (first->createEditor()), b (second->createEditor());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    {
        HostWindow hostA (*a), hostB (*b);
        EXPECT_TRUE (a->isShowing());
        EXPECT_TRUE (b->isShowing());
        pump (100);
    }
    a.reset();
    b.reset();
}

namespace
{
/** The share of pixels that differ between two grabs of one rectangle. */
double changedShare (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += (a[i] & 0xffffffu) != (b[i] & 0xffffffu) ? 1 : 0;
    return (double) changed / (double) a.size();
}

/** What a host hears of one parameter: gestures and value changes. */
struct HostParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit HostParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostParameterLog() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { changes.fetch_add (1); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends).fetch_add (1); }
    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes{0}, begins{0}, ends{0};
};
} // namespace

// The window at (40, 40) of the screen shows the editor at its design size, so design units are pixels.
TEST (HostEditor, LoudAudioMovesTheMetersAndKnobsTalkToTheHostBothWays)
{
    if (! haveDisplay() || ! xtestscreen::available())
        GTEST_SKIP() << "needs a display with XTest (Xvfb)";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    auto* gain = hostkit::findParameter (*plugin, "nv_k47_gain_s");
    ASSERT_NE (gain, nullptr);
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_gain_s", 0.0));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 1442);
    HostWindow host (*editor);
    pump (500);
    const int left = host.window.getScreenX(), top = host.window.getScreenY();
    const juce::Rectangle<int> meters (left + 10, top + 49, 760, 442), knob (left + 45, top + 495, 55, 55);
    const auto silentMeters = xtestscreen::grab (meters.getX(), meters.getY(), meters.getWidth(), meters.getHeight());
    ASSERT_FALSE (silentMeters.empty());

    {
        AudioThread audio (*plugin);
        pump (1000); // a second of the real message loop with loud audio playing
        const auto loudMeters = xtestscreen::grab (meters.getX(), meters.getY(), meters.getWidth(), meters.getHeight());
        EXPECT_GT (changedShare (silentMeters, loudMeters), 0.02) << "the meters did not move";
        pump (200);
        const auto later = xtestscreen::grab (meters.getX(), meters.getY(), meters.getWidth(), meters.getHeight());
        EXPECT_GT (changedShare (loudMeters, later), 0.0) << "the meters froze";
        EXPECT_GT (audio.blocks.load(), 50);
    }
    pump (400); // the meters fall back once the audio stops

    // A value set by the host moves its knob.
    const auto knobBefore = xtestscreen::grab (knob.getX(), knob.getY(), knob.getWidth(), knob.getHeight());
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_gain_s", 6.0));
    pump (300);
    const auto knobAfter = xtestscreen::grab (knob.getX(), knob.getY(), knob.getWidth(), knob.getHeight());
    EXPECT_GT (changedShare (knobBefore, knobAfter), 0.01) << "the GAIN knob did not follow the host";

    // A drag on the knob reaches the host as one gesture.
    HostParameterLog log (*gain);
    const float valueBefore = gain->getValue();
    const auto centre = knob.getCentre();
    xtestscreen::moveTo (centre.x, centre.y);
    pump (100);
    xtestscreen::press();
    pump (100);
    for (int step = 1; step <= 10; ++step)
    {
        xtestscreen::moveTo (centre.x, centre.y - 4 * step);
        pump (30);
    }
    xtestscreen::release();
    pump (300);
    EXPECT_EQ (log.begins.load(), 1);
    EXPECT_EQ (log.ends.load(), 1);
    EXPECT_GT (log.changes.load(), 0);
    EXPECT_GT (gain->getValue(), valueBefore);
}
