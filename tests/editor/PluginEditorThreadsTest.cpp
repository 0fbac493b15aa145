/*
 * Runs the editor beside other active parties: a worker thread that processes audio while the
 * message loop fires the timers, and a second editor open at the same time.
 */
#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

using editortest::EditorFixture;

TEST (EditorThreads, TimersRunInAWindowWhileAnotherThreadProcessesAudio)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    EditorFixture f;
    f.processor->prepareToPlay (48000.0, 256);
    auto& e = f.open();
    e.addToDesktop (0);
    e.setVisible (true);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (3);
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                f.processor->processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });
    for (int i = 0; i < 10; ++i)
    {
        // Each pass gives the timers 60 ms, then changes the window size and a parameter, so both
        // overlap the running audio.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        e.setSize (i % 2 == 0 ? 1000 : 1442, i % 2 == 0 ? 446 : 643);
        testsupport::setPlain (*f.processor, "nv_k48_drive_s", (float)i);
    }
    // The worker uses the fixture by reference, so it has to be joined before releaseResources()
    // and before the fixture is destroyed.
    stop.store (true);
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    e.removeFromDesktop();
    f.processor->releaseResources();
}

TEST (EditorThreads, TwoEditorsShareOneFontLookAndFeel)
{
    EditorFixture a, b;
    auto& first = a.open();
    auto& second = b.open();
    // Comparing addresses shows that it is one shared object and not two equal ones.
    EXPECT_EQ (&first.getFontLookAndFeel(), &second.getFontLookAndFeel());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (&first.getFontLookAndFeel()));
    EXPECT_EQ (&first.getLookAndFeel() == &second.getLookAndFeel(), false); // each window its own theme look
}
