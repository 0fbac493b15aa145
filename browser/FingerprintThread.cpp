/*
 * Reads the bank on a background thread and hands the outcome to the browser on the message
 * thread. run() copies previousIndex and both generation numbers at its start, so they must be set
 * before the thread is started.
 */
#include "browser/FingerprintThread.h"

#include "browser/NVBankBrowser.h"
#include "store/BankRoot.h"

BankFingerprintThread::BankFingerprintThread (NVBankBrowser* browser) : juce::Thread ("K4748 preset bank poll"), owner (browser)
{
}

BankFingerprintThread::~BankFingerprintThread()
{
    previousIndex.reset();
}

void BankFingerprintThread::run()
{
    const auto previous = previousIndex;
    const int ownWrite = startOwnWriteGeneration;
    const int reread = startRereadGeneration;

    // Without a bank root there is nothing to watch and nothing is created.
    if (! k4748p::hasBankRoot())
        return;

    const auto root = k4748p::getBankRoot();
    auto index = std::make_shared<BankIndex>();
    const bool ok = bankindex::buildBankIndex (root, this, *index, previous.get());

    if (threadShouldExit())
        return;

    // A failed pass still posts, with fingerprint 0 and a null index.
    const auto fingerprint = ok ? index->fingerprint : 0;
    if (! ok)
        index.reset();

    // The lambda captures copies and not this; the safe pointer is tested on the message thread,
    // where components are deleted.
    juce::MessageManager::callAsync (
        [target = owner, fingerprint, index, ownWrite, reread]
        {
            if (auto* browser = target.getComponent())
                browser->receivePollResult (fingerprint, index, ownWrite, reread);
        });
}
