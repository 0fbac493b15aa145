#pragma once

#include "browser/BankIndex.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class NVBankBrowser;

// The bank poll: one pass per start walks the bank, builds a BankIndex and posts it to the
// message thread once. It only reads; the browser starts it only while it is not running.
class BankFingerprintThread : public juce::Thread
{
public:
    explicit BankFingerprintThread (NVBankBrowser* browser);
    ~BankFingerprintThread() override;

    void run() override;

    juce::Component::SafePointer<NVBankBrowser> owner;
    std::shared_ptr<BankIndex> previousIndex;
    int startOwnWriteGeneration = 0;
    int startRereadGeneration = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankFingerprintThread)
};
