#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

// What a host does around a plug-in's editor: a window on the desktop, a message loop and an audio thread.
namespace hostrig
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

inline void pump (int ms)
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
} // namespace hostrig
