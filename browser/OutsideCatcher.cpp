/*
 * Decides through hitTest whether a click is taken here or falls through to what lies behind.
 * mouseDown starts the keep time and closes the browser; until keepUntil has passed, hitTest goes
 * on taking clicks although the browser is hidden. timerCallback ends that time and has the
 * browser update this layer.
 */
#include "browser/OutsideCatcher.h"

#include "browser/BrowserClock.h"
#include "browser/NVBankBrowser.h"
#include "editor/InlineMenu.h"

BrowserOutsideCatcher::BrowserOutsideCatcher (NVBankBrowser& browser) : owner (&browser)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

bool BrowserOutsideCatcher::hitTest (int x, int y)
{
    auto* parent = getParentComponent();
    if (parent != nullptr)
        for (auto* child : parent->getChildren())
            if (child->isVisible() && dynamic_cast<InlineMenu*> (child) != nullptr)
                return false; // the editor's menus get their clicks

    if (! owner->isVisible())
        return keepUntil != 0 && browserclock::difference (browserclock::now(), keepUntil) < 1;

    // Behind the browser this layer can take any point, since the browser in front gets its own
    // clicks first. In front of it, or under another parent, the bounds test below leaves the
    // browser's area open.
    if (parent != nullptr && parent->getIndexOfChildComponent (owner) >= 0)
    {
        const int mine = parent->getIndexOfChildComponent (this);
        if (mine < 0 || mine < parent->getIndexOfChildComponent (owner))
            return true;
    }

    const auto p = owner->getLocalPoint (this, juce::Point<int> (x, y));
    return p.x < 0 || p.y < 0 || p.x >= owner->getWidth() || p.y >= owner->getHeight();
}

void BrowserOutsideCatcher::mouseDown (const juce::MouseEvent&)
{
    if (! owner->isVisible() || owner->isPanelShowing())
        return;

    // Set before closing, because hitTest reads it as soon as the browser is hidden.
    keepUntil = browserclock::deadlineAfter (keepMs);
    owner->setOpen (false);
}

void BrowserOutsideCatcher::visibilityChanged()
{
    if (isVisible() && ! owner->isVisible() && (keepUntil == 0 || browserclock::difference (browserclock::now(), keepUntil) > 0))
        owner->updateOutsideCatcher();
}

void BrowserOutsideCatcher::timerCallback()
{
    stopTimer();
    keepUntil = 0;
    owner->updateOutsideCatcher();
}
