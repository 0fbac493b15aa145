// The plug-in's editor opened by a host: JUCE's VST3 hosting embeds it in a window under Xvfb.
#include "../support/DefaultPresetTestLock.h"
#include "HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Condition> bool pumpUntil (Condition done, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (done())
            return true;
        pump (10);
    }
    return done();
}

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

/** A top-level window holding the hosted editor, as a DAW's plug-in window does. */
struct HostWindow
{
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        window.setBounds (40, 40, e.getWidth(), e.getHeight());
        window.addAndMakeVisible (editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        pumpUntil ([this] { return editor.isShowing(); });
    }

    ~HostWindow()
    {
        window.removeChildComponent (&editor);
        window.removeFromDesktop();
    }

    juce::AudioProcessorEditor& editor;
    juce::Component window;
};

/** Processes noise on a thread of its own until stopped. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        thread = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                juce::Random random (7);
                while (! stop.load())
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, random.nextFloat() * 1.2f - 0.6f);
                    plugin.processBlock (buffer, midi);
                    blocks.fetch_add (1);
                }
            });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};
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
