/*
 * Decides how large the editor is and keeps that size in step with the display and the host.
 * initialWidth() finds the opening width, updateSizeLimits() holds the window to 90% of the
 * display's user area, and restoreStoredWidth() applies a width that comes with a state load soon
 * after opening. It leaves restoreBounds and restoreCountdown for settleHostSize(), which timer 4
 * runs just before watchHostSize(). Under VST3 both may call nudgeSize() to force a fresh resize.
 */
#include "PluginEditor.h"

#include "editor/EditorClock.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"

#include <cmath>

namespace
{
int nearest (double x) noexcept
{
    return juce::roundToInt (x);
}
} // namespace

int PluginEditor::initialWidth()
{
    // Falls through its sources while the width is not positive: saved state, extra value, stored
    // default, then the design width. The lock covers just the state read.
    int width = 0;
    {
        const juce::ScopedLock lock (processor.presetStateLock);
        width = (int)processor.getParameterState().state.getProperty (ids::editorWidthKey, 0);
    }
    if (width <= 0)
        width = processor.getExtraValue (ids::editorWidthKey).getIntValue();
    if (width <= 0)
        width = k4748p::readDefaultWindowWidth();
    if (width <= 0)
        width = designWidth;
    return juce::jmax (width, minimumWidth);
}

juce::Rectangle<int> PluginEditor::sizeForWidth (int wanted) const
{
    double maxW = 0.0, maxH = 0.0;
    if (auto* limits = const_cast<PluginEditor*> (this)->getConstrainer())
    {
        maxW = limits->getMaximumWidth();
        maxH = limits->getMaximumHeight();
    }
    else if (auto* display = findDisplay())
    {
        maxW = 0.9 * display->userArea.getWidth();
        maxH = 0.9 * display->userArea.getHeight();
    }

    int w = wanted, h = nearest (wanted * (double)fullDesignHeight / designWidth);
    if (maxW < wanted)
    {
        w = (int)maxW;
        h = nearest (designHeight * maxW / designWidth);
    }
    if (maxH < h)
    {
        h = (int)maxH;
        w = nearest (maxH * designWidth / designHeight);
    }
    return {0, 0, w, h};
}

const juce::Displays::Display* PluginEditor::findDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return nullptr;
    // Before the window is on screen its bounds say nothing about the display, so the mouse
    // position decides, then the primary display.
    if (isShowing())
    {
        const auto screen = getScreenBounds();
        if (! screen.isEmpty())
            if (auto* d = displays.getDisplayForRect (screen))
                return d;
    }
    if (auto* d = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return d;
    return displays.getPrimaryDisplay();
}

void PluginEditor::updateSizeLimits()
{
    // Without any display the limits would be 0 x 0: keep the size the editor has.
    const auto* display = findDisplay();
    if (display == nullptr)
        return;

    const auto area = display->userArea.toNearestInt();
    lastUserArea = area;
    const int maxW = nearest (0.9 * area.getWidth());
    const int maxH = nearest (0.9 * area.getHeight());
    // On a small display the minimum gives way, as it must not exceed the maximum: a 1000-pixel
    // area allows 900, so a larger minimumWidth becomes 900.
    setResizeLimits (juce::jmin (minimumWidth, maxW), juce::jmin (minimumHeight, maxH), maxW, maxH);

    if (getWidth() > 0 && (getWidth() > maxW || getHeight() > maxH))
    {
        int w = getWidth(), h = getHeight();
        if (w > maxW)
        {
            w = maxW;
            h = (int)((float)maxW * (float)fullDesignHeight / (float)designWidth);
        }
        if (h > maxH)
        {
            h = maxH;
            w = (int)((float)maxH * (float)designWidth / (float)fullDesignHeight);
        }
        setSize (w, h);
    }
}

void PluginEditor::moved()
{
    if (auto* display = findDisplay(); display != nullptr && display->userArea.toNearestInt() != lastUserArea)
        updateSizeLimits();
}

void PluginEditor::storeWindowWidth()
{
    const juce::ScopedLock lock (processor.presetStateLock);
    processor.getParameterState().state.setProperty (ids::editorWidthKey, getWidth(), nullptr);
}

// The tolerance grows with the aspect ratio, because one pixel of rounding on one side moves the
// other by that ratio. For 1000 x 500 the width may differ by 3 and the height by 2.
bool PluginEditor::matchesRestoreSize (juce::Rectangle<int> reference, int w, int h) noexcept
{
    const double x = (double)reference.getWidth() / juce::jmax (reference.getHeight(), 1);
    return std::abs (reference.getWidth() - w) <= std::ceil (x) + 1 &&
           std::abs (reference.getHeight() - h) <= std::ceil (1.0 / x) + 1;
}

void PluginEditor::restoreStoredWidth()
{
    const int w = processor.getStoredEditorWidth();
    if (w <= 0 || restoreBounds.getWidth() <= 0 || restoreBounds.getHeight() <= 0)
        return;
    // Only a freshly opened window that still has about its opening size follows the loaded width;
    // later, or after a resize, the size on screen wins.
    if (editorclock::difference (editorclock::now(), openedAt) > 2000)
        return;
    if (! matchesRestoreSize (restoreBounds, getWidth(), getHeight()))
        return;

    const auto r = sizeForWidth (juce::jmax (w, minimumWidth));
    if (r.getWidth() == restoreBounds.getWidth())
        return;
    setSize (r.getWidth(), r.getHeight());
    restoreBounds = {0, 0, getWidth(), getHeight()};
    restoreCountdown = 2;
    // Marks the width as already reported, so watchWindowSize() does not notify the host about a
    // restore.
    previousWidth = reportedWidth = getWidth();
}

void PluginEditor::settleHostSize()
{
    if (restoreCountdown <= 0)
        return;
    // Counts down before the other tests, so the attempt expires after two ticks whatever the
    // wrapper.
    --restoreCountdown;
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || getParentComponent() == nullptr)
        return;
    if (restoreBounds == juce::Rectangle<int> (0, 0, getWidth(), getHeight()) || restoreBounds.isEmpty())
        return;

    const int t = hasFractionalScale();
    const int rw = restoreBounds.getWidth(), rh = restoreBounds.getHeight();
    auto accept = [this, rw]
    {
        restoreCountdown = 0;
        {
            const juce::ScopedLock lock (processor.presetStateLock);
            // Stores the restored width instead of the slightly different one on screen, so
            // repeated saving and loading does not shift it.
            processor.getParameterState().state.setProperty (ids::editorWidthKey, rw, nullptr);
        }
        previousWidth = reportedWidth = getWidth();
    };

    // Within tolerance, accept; too far off to be rounding, give up. In between, a whole-number
    // scale gets a nudge and a fractional one is accepted: for 1000 x 500, 1002 x 500 is nudged or
    // accepted, while 1010 x 500 is left alone.
    if (std::abs (rw - getWidth()) <= t && std::abs (rh - getHeight()) <= t)
        accept();
    else if (! matchesRestoreSize (restoreBounds, getWidth(), getHeight()))
        restoreCountdown = 0;
    else if (t == 0)
    {
        restoreCountdown = 0;
        nudgeSize (restoreBounds);
    }
    else
        accept();
}

juce::Rectangle<int> PluginEditor::parentAreaInEditor() const
{
    auto* parent = getParentComponent();
    return parent == nullptr ? juce::Rectangle<int>() : getLocalArea (parent, parent->getLocalBounds());
}

void PluginEditor::watchHostSize()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || getParentComponent() == nullptr)
        return;
    const auto p = parentAreaInEditor();
    const int t = hasFractionalScale();
    const juce::Rectangle<int> size (0, 0, getWidth(), getHeight());

    if (std::abs (getWidth() - p.getWidth()) <= t && std::abs (getHeight() - p.getHeight()) <= t)
    {
        sizeWatch.armed = false;
        sizeWatch.nudges = 0;
        return;
    }
    // The same mismatch must last two ticks before a nudge, and it gets just one; size changes of
    // up to 2 pixels do not allow another.
    if (sizeWatch.armed && sizeWatch.size == size && sizeWatch.parentArea == p)
    {
        if (sizeWatch.nudges > 0)
            return;
        ++sizeWatch.nudges;
        nudgeSize (size);
        return;
    }
    if (! sizeWatch.armed || std::abs (sizeWatch.size.getWidth() - size.getWidth()) > 2 ||
        std::abs (sizeWatch.size.getHeight() - size.getHeight()) > 2)
        sizeWatch.nudges = 0;
    sizeWatch.armed = true;
    sizeWatch.size = size;
    sizeWatch.parentArea = p;
}

// Setting the size it already has would trigger no resize, so the editor goes one pixel off and
// back. If the constrainer turns the smaller candidate back into the target, the larger is tried;
// if both fail, nothing happens.
void PluginEditor::nudgeSize (juce::Rectangle<int> target)
{
    const int w = target.getWidth(), h = target.getHeight();
    for (int d : {-1, 1})
    {
        auto candidate = getBounds().withSize (w + d, h + d);
        if (auto* limits = getConstrainer())
            limits->checkBounds (candidate, getBounds(), {}, false, false, false, false);
        if (candidate.getWidth() == w && candidate.getHeight() == h)
            continue;
        setSize (candidate.getWidth(), candidate.getHeight());
        if (getWidth() != w || getHeight() != h)
            setSize (w, h);
        return;
    }
}

int PluginEditor::hasFractionalScale() const
{
    double k = juce::Component::getApproximateScaleFactorForComponent (const_cast<PluginEditor*> (this));
    const juce::Component* top = getPeer() != nullptr ? this : getTopLevelComponent();
    if (auto* peer = top != nullptr ? top->getPeer() : nullptr)
        k *= peer->getPlatformScaleFactor();
    // The result doubles as a pixel tolerance: a scale of 1.25 gives 1, 2.0 gives 0.
    return std::abs (k - std::round (k)) > 0.001 ? 1 : 0;
}
