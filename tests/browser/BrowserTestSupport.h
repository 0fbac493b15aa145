#pragma once

#include "browser/BankIndex.h"
#include "browser/BrowserClock.h"
#include "browser/NVBankBrowser.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace browsertest
{
/** The process's own Documents and settings folders, set before the first bank call. Each
    ctest case runs in a process of its own, so each test gets a bank of its own. */
inline const juce::File& processHome()
{
    static const juce::File home = []
    {
        auto folder = juce::File::createTempFile ("browser-home");
        folder.createDirectory();
        folder.getChildFile ("Documents").createDirectory();
        folder.getChildFile (".config").createDirectory();
        platform::setSpecialFolderOverride (platform::SpecialFolder::documents, folder.getChildFile ("Documents"));
        platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, folder.getChildFile (".config"));
        return folder;
    }();
    return home;
}

/** The bank of this test: the root emptied first; only ever inside the process's own home. */
struct TestBank
{
    juce::File root;

    TestBank()
    {
        processHome();
        root = k4748p::initBankRoot();
    }

    /** False when another test of this process fixed the root elsewhere first. */
    bool isPrivate() const { return root.isAChildOf (processHome()); }

    void empty() const
    {
        if (! isPrivate())
            return;
        for (const auto& child :
             root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            child.deleteRecursively();
        for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            child.deleteRecursively();
    }

    juce::File file (const juce::String& relative) const { return root.getChildFile (relative); }

    /** A real preset file with a note and tags. */
    juce::File preset (const juce::String& relative, const juce::String& note = {}, const juce::StringArray& tags = {}) const
    {
        const auto f = file (relative);
        f.getParentDirectory().createDirectory();
        k4748p::ValueRecord record;
        record.name = f.getFileNameWithoutExtension();
        record.note = note;
        record.tags = tags;
        EXPECT_TRUE (k4748p::writePresetFile (f, record, nullptr, false)) << f.getFullPathName();
        return f;
    }

    /** A file of any bytes, written in place (fast: for large banks and fake readers). */
    juce::File plain (const juce::String& relative, const juce::String& text = "x") const
    {
        const auto f = file (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
};

#define BROWSER_TEST_BANK(bank)                                                                                                  \
    browsertest::TestBank bank;                                                                                                  \
    if (! bank.isPrivate())                                                                                                      \
        GTEST_SKIP() << "the bank root was fixed elsewhere earlier in this run";                                                 \
    bank.empty()

/** Sets a file's time to a whole second away from now, so a change is always seen. */
inline void touch (const juce::File& f, int secondsAhead)
{
    f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (secondsAhead));
}

//==============================================================================
/** The browser's clock held by the test. */
struct HeldClock
{
    static std::atomic<std::uint32_t>& value()
    {
        static std::atomic<std::uint32_t> v{1000};
        return v;
    }
    static std::uint32_t read() noexcept { return value().load(); }

    explicit HeldClock (std::uint32_t start = 1000)
    {
        value() = start;
        browserclock::setSource (&read);
    }
    ~HeldClock() { browserclock::setSource (nullptr); }

    void set (std::uint32_t ms) { value() = ms; }
    void advance (std::uint32_t ms) { value() += ms; }
};

//==============================================================================
/** Counts reads and can fail or hold them; installed for one test. */
struct ReaderProbe
{
    static ReaderProbe*& active()
    {
        static ReaderProbe* probe = nullptr;
        return probe;
    }

    static bool read (const juce::File& file, k4748p::ValueRecord& record)
    {
        auto* probe = active();
        probe->reads.fetch_add (1);
        while (probe->hold.load())
            juce::Thread::sleep (1);
        if (probe->delayMs > 0)
            juce::Thread::sleep (probe->delayMs);
        {
            const juce::SpinLock::ScopedLockType lock (probe->pathsLock);
            probe->paths.add (file.getFullPathName());
        }
        if (probe->failPath.isNotEmpty() && file.getFullPathName() == probe->failPath && probe->failuresLeft.load() > 0)
        {
            probe->failuresLeft.fetch_sub (1);
            return false;
        }
        if (probe->fake)
        {
            record = {};
            record.note = "note of " + file.getFileNameWithoutExtension();
            return true;
        }
        return k4748p::readPresetFile (file, record);
    }

    explicit ReaderProbe (bool fakeRecords = false) : fake (fakeRecords)
    {
        active() = this;
        bankindex::setPresetReader (&read);
    }
    ~ReaderProbe()
    {
        hold = false;
        bankindex::setPresetReader (nullptr);
        active() = nullptr;
    }

    juce::StringArray takePaths()
    {
        const juce::SpinLock::ScopedLockType lock (pathsLock);
        auto taken = paths;
        paths.clear();
        reads = 0;
        return taken;
    }

    const bool fake;
    std::atomic<int> reads{0};
    std::atomic<bool> hold{false};
    int delayMs = 0;
    juce::String failPath;
    std::atomic<int> failuresLeft{0};
    juce::SpinLock pathsLock;
    juce::StringArray paths;
};

//==============================================================================
/** A processor (its Default removed again, so the bank starts empty) and a browser over it. */
struct BrowserRig
{
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<NVBankBrowser> browser;
    juce::StringArray messages;

    explicit BrowserRig (const TestBank& bank, bool keepDefault = false)
    {
        processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        if (! keepDefault)
            k4748p::getDefaultPresetFile().deleteFile();
        juce::ignoreUnused (bank);
        makeBrowser();
    }

    void makeBrowser()
    {
        browser = std::make_unique<NVBankBrowser> (*processor);
        browser->setSize (720, 480);
        browser->showMessage = [this] (const juce::String& text) { messages.add (text); };
    }

    ~BrowserRig()
    {
        browser.reset();
        processor.reset();
    }
};

/** Pumps the message loop until the poll's result has been applied (or the wait ends). */
inline void finishPass (NVBankBrowser& browser)
{
    browser.pollThread.waitForThreadToExit (20000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

/** One whole pass, started as the browser's timer starts it. */
inline void runPass (NVBankBrowser& browser)
{
    browser.startPoll();
    finishPass (browser);
}
} // namespace browsertest
