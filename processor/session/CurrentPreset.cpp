#include "processor/session/SessionState.h"

#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "processor/session/PresetPaths.h"
#include "store/BankKeys.h"

namespace
{
juce::String pathOf (const juce::File& file)
{
    return file.getFullPathName();
}
} // namespace

//==============================================================================
void SessionState::setCurrentPreset (const juce::File& file, const juce::String& name)
{
    // 0 when the attributes cannot be read; the platform layer gives milliseconds.
    const auto attributes = platform::getFileAttributes (file);
    setCurrentPresetWithTime (file, name, attributes.exists ? attributes.modifiedMs : 0);
}

void SessionState::setCurrentPresetWithTime (const juce::File& file, const juce::String& name, juce::int64 time)
{
    const juce::ScopedLock sl (stateLock);
    currentPresetPath = pathOf (file);
    currentPresetTime = time;
    currentPresetName = name;
    fallbackPresetPath = {};
    fallbackPresetName = {};
}

void SessionState::restoreCurrentPresetRef (const LoadedPresetRef& preset)
{
    const juce::ScopedLock sl (stateLock);
    currentPresetPath = preset.path;
    currentPresetTime = preset.time;
    currentPresetName = preset.name;
}

void SessionState::clearCurrentPreset()
{
    const juce::ScopedLock sl (stateLock);
    currentPresetPath = {};
    currentPresetTime = 0;
    fallbackPresetPath = {};
    fallbackPresetName = {};
    clearGoBackPoint();
}

void SessionState::setFallbackPreset (const juce::File& file, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    fallbackPresetPath = pathOf (file);
    fallbackPresetName = name;
}

juce::String SessionState::getFallbackPresetPath()
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetName == fallbackPresetName ? fallbackPresetPath : juce::String();
}

juce::String SessionState::getCurrentPresetPath()
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetPath;
}

juce::String SessionState::getCurrentPresetName()
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetName;
}

juce::int64 SessionState::getCurrentPresetTime()
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetTime;
}

LoadedPresetRef SessionState::getCurrentPresetRef()
{
    const juce::ScopedLock sl (stateLock);
    return { currentPresetPath, currentPresetName, currentPresetTime };
}

//==============================================================================
void SessionState::setGoBackPoint()
{
    auto record = capturePreset ({}, {});

    const juce::ScopedLock sl (stateLock);
    goBackPoint.hasPoint = true;
    goBackPoint.record = std::move (record);
    goBackPoint.name = currentPresetName.isEmpty() ? ids::initName : currentPresetName;
    goBackPoint.path = currentPresetPath;
    goBackPoint.time = currentPresetTime;
}

bool SessionState::restoreGoBackPoint()
{
    GoBackPoint point;
    {
        const juce::ScopedLock sl (stateLock);
        if (! goBackPoint.hasPoint)
            return false;
        point = goBackPoint;
        goBackPoint.clear();
    }

    // Parameter changes are made outside the lock.
    applyPresetValues (point.record);
    applyPresetExtras (point.record);
    restoreCurrentPresetRef ({ point.path, point.name, point.time });
    abSlots.storeCurrent (point.name);
    syncBaselineFromSlot();
    return true;
}

void SessionState::clearGoBackPoint()
{
    const juce::ScopedLock sl (stateLock);
    goBackPoint.clear();
}

bool SessionState::hasGoBackPoint()
{
    const juce::ScopedLock sl (stateLock);
    return goBackPoint.hasPoint;
}

GoBackPoint SessionState::getGoBackPoint()
{
    const juce::ScopedLock sl (stateLock);
    return goBackPoint;
}

void SessionState::forgetDeletedPreset (const juce::File& fileOrFolder)
{
    const auto deleted = pathOf (fileOrFolder);
    const juce::ScopedLock sl (stateLock);
    if (! goBackPoint.hasPoint || deleted.isEmpty())
        return;

    const bool pointGone = goBackPoint.path.isNotEmpty() && presetpaths::isAtOrInside (goBackPoint.path, deleted);
    const bool loadedGone = currentPresetPath.isNotEmpty() && presetpaths::isAtOrInside (currentPresetPath, deleted);

    if (pointGone || loadedGone)
        goBackPoint.clear();
}

void SessionState::presetMoved (const juce::File& from, const juce::File& to)
{
    const auto oldPath = pathOf (from);
    const auto newPath = pathOf (to);

    const juce::ScopedLock sl (stateLock);
    abSlots.movePresetPaths (oldPath, newPath);

    if (! goBackPoint.hasPoint || goBackPoint.path.isEmpty())
        return;

    if (presetpaths::samePath (goBackPoint.path, oldPath))
    {
        goBackPoint.path = newPath;
    }
    else if (const auto relative = presetpaths::relativeInside (goBackPoint.path, oldPath); relative.isNotEmpty())
    {
        const auto joined = k4748p::joinPath (to, relative);
        // Outside the bank the plain join is the same place.
        goBackPoint.path = joined != juce::File() ? joined.getFullPathName() : presetpaths::repoint (goBackPoint.path, oldPath, newPath);
    }
}
