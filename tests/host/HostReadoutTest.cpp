// The numbers the hosted editor shows on screen, read back by drawing the same widgets here with
// candidate values, against what a plain meter in this test measures of the same audio.
#include "HostKit.h"
#include "HostReadoutSupport.h"
#include "XTestScreen.h"

#include "editor/PhosphorTheme.h"
#include "widgets/MeteringRegion.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr float amplitude = 0.25f; // -12.04 dBFS, far from a display rounding edge

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A home folder of the test's own, with the XDG folders inside it, for the plug-in's files. */
class ScopedHome
{
public:
    ScopedHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tidewell-readout-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            if (const char* value = std::getenv (name))
                saved.set (name, value);
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            if (saved.containsKey (name))
                setenv (name, saved[name].toRawUTF8(), 1);
            else
                unsetenv (name);
        folder.deleteRecursively();
    }

private:
    juce::File folder;
    juce::StringPairArray saved;
};

/** A top-level window holding the hosted editor, as a DAW's plug-in window does. */
struct HostWindow
{
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        window.setBounds (40, 40, e.getWidth(), e.getHeight());
        window.addAndMakeVisible (editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        for (int waited = 0; waited < 3000 && ! editor.isShowing(); waited += 10)
            pump (10);
    }

    ~HostWindow()
    {
        window.removeChildComponent (&editor);
        window.removeFromDesktop();
    }

    juce::AudioProcessorEditor& editor;
    juce::Component window;
};

/** Plays a steady 1 kHz sine on both channels and measures what goes in and what comes out. */
struct SineThread
{
    explicit SineThread (juce::AudioPluginInstance& p) : plugin (p), input (sampleRate), output (sampleRate)
    {
        thread = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                long long n = 0;
                float peak = 0.0f;
                while (! stop.load())
                {
                    for (int i = 0; i < blockSize; ++i, ++n)
                    {
                        // 48 samples a period: the phase is exact and one sample a period sits on the crest.
                        const auto x =
                            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) (n % 48) / 48.0);
                        peak = std::max (peak, std::abs (x));
                        buffer.setSample (0, i, x);
                        buffer.setSample (1, i, x);
                    }
                    input.process (buffer.getReadPointer (0), buffer.getReadPointer (1), blockSize);
                    plugin.processBlock (buffer, midi);
                    output.process (buffer.getReadPointer (0), buffer.getReadPointer (1), blockSize);
                    inputLufs.store (input.lufs());
                    outputLufs.store (output.lufs());
                    inputPeakDb.store (20.0 * std::log10 ((double) peak));
                    samples.fetch_add (blockSize);
                    // Faster than real time is fine, but leave the message thread its share of the machine.
                    std::this_thread::sleep_for (std::chrono::microseconds (2000));
                }
            });
    }

    ~SineThread()
    {
        stop.store (true);
        thread.join();
    }

    juce::AudioPluginInstance& plugin;
    readoutcheck::ShortTermLoudness input, output;
    std::atomic<bool> stop{false};
    std::atomic<long long> samples{0};
    std::atomic<double> inputLufs{-1000.0}, outputLufs{-1000.0}, inputPeakDb{-1000.0};
    std::thread thread;
};

/** The editor's metering region as laid out at the design size, drawn here with the same theme. */
struct LocalMeters
{
    LocalMeters()
    {
        theme.setType (PhosphorThemeType::amber); // the look of a fresh installation
        theme.setIntensityOffset (0.0f);
        region.setBounds (regionInEditor.withZeroOrigin());
        region.loudnessPanel.setChannelFormat ("STEREO", true, false);
    }

    // Where the editor places its metering region at 1442 x 643.
    inline static const juce::Rectangle<int> regionInEditor{10, 49, 760, 442};

    PhosphorTheme theme;
    MeteringRegion region{theme};
};

struct Reading
{
    readoutcheck::Match match;
    double reference = 0.0;
};

std::ostream& operator<< (std::ostream& out, const Reading& r)
{
    return out << "shown " << r.match.best << " (distance " << r.match.bestDistance << ", next " << r.match.second << " at "
               << r.match.secondDistance << "), measured " << r.reference;
}
} // namespace

TEST (KWeightingReference, MatchesThePublishedCoefficientsAndASineOfKnownLoudness)
{
    // The published 48 kHz coefficients of the two stages.
    const auto shelf = readoutcheck::kWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1.0e-9);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1.0e-9);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1.0e-9);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1.0e-9);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1.0e-9);
    const auto highPass = readoutcheck::kWeightingHighPass (48000.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1.0e-9);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1.0e-9);

    // A 1 kHz sine at full scale in one channel reads -3.01 LUFS; in both, at amplitude a, 20 log10 a.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        readoutcheck::ShortTermLoudness one (rate), both (rate);
        std::vector<float> sine ((size_t) (rate * 4.0)), silence (sine.size(), 0.0f);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate);
        one.process (sine.data(), silence.data(), (int) sine.size());
        EXPECT_NEAR (one.lufs(), -3.01, 0.02) << rate;
        for (auto& x : sine)
            x *= 0.25f;
        both.process (sine.data(), sine.data(), (int) sine.size());
        EXPECT_NEAR (both.lufs(), 20.0 * std::log10 (0.25), 0.02) << rate;
    }

    // Under 3 s there is no short-term value yet.
    readoutcheck::ShortTermLoudness early (48000.0);
    std::vector<float> shortSine (48000 * 2, 0.5f);
    early.process (shortSine.data(), shortSine.data(), (int) shortSine.size());
    EXPECT_TRUE (std::isinf (early.lufs()));
}

TEST (HostReadouts, ShownLoudnessInputPeakAndReductionMatchAPlainMeterOfTheSameAudio)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! xtestscreen::available())
        GTEST_SKIP() << "needs a display with XTest (Xvfb)";
    ScopedHome home;
    xtestscreen::moveTo (1, 1); // no row shows a hover state

    juce::String error;
    auto plugin = hostkit::loadPlugin (TIDEWELL_VST3_BUNDLE_PATH, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    // The first engine's output is the plug-in's output, with no level change but the stabiliser's.
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k4748_k48in_btn", 0.0));
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_gain_s", 0.0));
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_trim_s", 0.0));
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_energy_s", 0.0)); // no slow drift of the level
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 1442);
    ASSERT_EQ (editor->getHeight(), 643);

    LocalMeters local;
    auto& panel = local.region.loudnessPanel;
    auto& meter = local.region.inputMeter;
    const auto lufsRow =
        juce::Rectangle<int> (0, juce::roundToInt (panel.rowTop (LoudnessPanel::lufsSRow)), panel.getWidth(), 22);
    const auto holdRow = juce::Rectangle<int> (0, 0, meter.getWidth(), 16); // the two hold numbers above the bars
    const auto grRow = juce::Rectangle<int> (0, juce::roundToInt (panel.rowTop (LoudnessPanel::grSlowRow)), panel.getWidth(), 22);
    const auto candidates = readoutcheck::oneDecimalCandidates (-40.0f, 3.0f);

    {
        HostWindow host (*editor);
        SineThread audio (*plugin);
        const auto origin = host.window.getScreenPosition() + LocalMeters::regionInEditor.getPosition();
        const auto grab = [&origin] (const juce::Component& widget, juce::Rectangle<int> area)
        {
            const auto onScreen = area + widget.getPosition() + origin;
            return xtestscreen::grab (onScreen.getX(), onScreen.getY(), onScreen.getWidth(), onScreen.getHeight());
        };
        const auto background = local.theme.backgroundColour();
        // LUFS-S of the output, the input meter's hold, and GR SLOW, the stabiliser's steady reduction.
        const auto read = [&]
        {
            // Another test's window may have been mapped over ours.
            host.window.toFront (false);
            pump (100);
            std::array<Reading, 3> r;
            r[0].reference = audio.outputLufs.load();
            r[1].reference = audio.inputPeakDb.load();
            // Gain and trim at 0 dB and no peak near the ceiling: only the stabiliser moves the level.
            r[2].reference = audio.outputLufs.load() - audio.inputLufs.load();
            r[0].match = readoutcheck::identify (
                grab (panel, lufsRow), panel, background, lufsRow, candidates, [&panel] (float v) { panel.setLufsS (v); });
            r[1].match = readoutcheck::identify (
                grab (meter, holdRow), meter, background, holdRow, candidates, [&meter] (float v) { meter.setHolds (v, v); });
            r[2].match = readoutcheck::identify (
                grab (panel, grRow), panel, background, grRow, candidates, [&panel] (float v) { panel.setGrSlow (v); });
            return r;
        };
        const char* names[] = {"LUFS-S", "INPUT hold", "GR SLOW"};

        // The chain settles on the steady sine; then two readings a moment apart must agree.
        for (int waited = 0; waited < 20000 && audio.samples.load() < (long long) (sampleRate * 6.0); waited += 50)
            pump (50);
        ASSERT_GE (audio.samples.load(), (long long) (sampleRate * 6.0)) << "the audio thread fell behind";

        auto current = read();
        bool steady = false;
        for (int attempt = 0; attempt < 20 && ! steady; ++attempt)
        {
            pump (400);
            const auto previous = current;
            current = read();
            steady = true;
            for (size_t i = 0; i < current.size(); ++i)
                steady = steady && current[i].match.best == previous[i].match.best &&
                         current[i].match.bestDistance < 0.1 * current[i].match.secondDistance &&
                         std::abs (current[i].reference - previous[i].reference) < 0.02;
        }
        for (size_t i = 0; i < current.size(); ++i)
            std::cout << names[i] << ": " << current[i] << "\n";
        ASSERT_TRUE (steady) << "the shown values never settled or were never seen clearly";

        for (size_t i = 0; i < current.size(); ++i)
        {
            // Each row is identified beyond doubt: the widget drawn here is the widget on screen (only
            // the GR bar's antialiased end may differ, as it follows the unrounded value).
            EXPECT_LT (current[i].match.bestDistance, 0.1 * current[i].match.secondDistance) << names[i] << ": " << current[i];
            // The shown number is the measured one within the display's rounding.
            EXPECT_NEAR (current[i].match.best, current[i].reference, 0.1) << names[i] << ": " << current[i];
        }
        EXPECT_NEAR (current[1].reference, 20.0 * std::log10 ((double) amplitude), 1.0e-4);
        EXPECT_LT (current[2].reference, -0.5) << "the stabiliser should be working on this level";
    }
    editor.reset();
    plugin->releaseResources();
}
