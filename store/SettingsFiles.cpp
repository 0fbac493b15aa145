/*
 * Chooses where the settings files live, opens them through SettingsFile and writes them back
 * whole. A change goes through storeSetting, which sets the value and calls saveSettings; that
 * asks canSave, then writes a temporary file and renames it into place. An empty File stands for
 * "no settings folder" all the way through: such a file opens without values and is never saved.
 * The global integers are opened, read or written and released within one call, so no object is
 * shared between callers.
 */
#include "store/SettingsFiles.h"

#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "store/SafeWrite.h"

#include <cerrno>

namespace k4748p
{
namespace
{
constexpr int globalSaveDelayMs = 200;
constexpr int preferencesSaveDelayMs = 3000;

juce::File applicationDataFolder()
{
    const auto result = platform::specialFolder (platform::SpecialFolder::userApplicationData);
    return result.ok() ? result.folder : juce::File();
}

juce::File productFolderIn (const juce::File& appData)
{
    return appData.getChildFile (ids::makerName).getChildFile (ids::productFolderName);
}

juce::PropertiesFile::Options makeOptions (const juce::String& applicationName, const juce::String& suffix, int saveDelayMs)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = suffix;
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = saveDelayMs;

    // An absolute folder name takes JUCE's Linux default (~/<folder>) out of play.
    const auto folder = settingsFolder();
    // Without a folder the options still work in memory. folderName stays empty, which fileOf
    // turns into an empty file.
    if (folder == juce::File())
        options.doNotSave = true;
    else
        options.folderName = folder.getFullPathName();

    return options;
}

// Limits the retries when a temporary name is already in use; no other failure is tried again.
constexpr int temporaryNameAttempts = 16;

// JUCE's own save ignores a short write, so a full disk could cut the file and
// then rename the stump over it. This writes every byte to an exclusive
// temporary file, syncs it and only then renames it into place.
bool writeSettingsXml (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);
        // A value that was read from a child element is written as its XML text in the attribute,
        // where the next read finds it as a plain string.
        value->setAttribute ("val", values.getAllValues()[i]);
    }

    const auto text = document.toString();

    // A file the next read would refuse is never written: the old one stays readable.
    if ((std::int64_t) text.getNumBytesAsUTF8() > maxSettingsFileBytes)
        return false;

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        // A sibling of the target, because a rename replaces a file in one step only within one
        // file system.
        const auto temporary = file.getSiblingFile (file.getFileName() + ".tmp"
                                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        platform::FileResult result;
        auto out = platform::ExclusiveFile::create (temporary, result);
        if (! out.isOpen())
        {
            // The name is in use, perhaps by another instance saving at the same moment, so
            // another random one is drawn. That file is not ours and is left alone.
            if (result.error == EEXIST)
                continue;
            return false;
        }

        // Each step runs only if the one before succeeded. Syncing comes last so that it follows
        // both the bytes and the permissions.
        const bool written = out.writeAll (text.toRawUTF8(), text.getNumBytesAsUTF8()).ok() && out.takePermissionsFor (file).ok()
                             && out.syncToDisk().ok();
        // Kept out of the chain above so that the file is closed even when writing failed. Its
        // result counts as well, since an error may show only at closing.
        const bool closed = out.close().ok();

        if (written && closed && platform::replaceByRename (temporary, file).ok())
        {
            // Helps the rename itself outlast a power cut. The result is not checked, because the
            // new file is already in place by now.
            platform::syncFolder (folder);
            return true;
        }

        platform::removeFile (temporary);
        return false;
    }

    return false;
}

// A folder name that is not absolute means that makeOptions found no settings folder. JUCE would
// then build a path of its own below the home folder, so an empty file is returned instead.
juce::File fileOf (const juce::PropertiesFile::Options& options)
{
    if (! juce::File::isAbsolutePath (options.folderName))
        return {};
    return options.getDefaultFile();
}
} // namespace

juce::File settingsFolder()
{
    const auto appData = applicationDataFolder();
    if (appData == juce::File())
        return {};
    return productFolderIn (appData).getChildFile (ids::settingsFolderName);
}

juce::File makeSettingsFile (const juce::String& folderName, const juce::String& applicationName)
{
    // An empty File is the answer to each refusal here. The test for ".." looks at the text, not
    // at path parts, so a folder called "a..b" is turned down too.
    const auto appData = applicationDataFolder();
    if (appData == juce::File() || folderName.isEmpty() || applicationName.isEmpty())
        return {};

    // The folder name is relative to the application-data folder and may not leave it.
    if (juce::File::isAbsolutePath (folderName) || folderName.contains (".."))
        return {};

    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ids::settingsSuffix;
    options.folderName = appData.getChildFile (folderName).getFullPathName();
    return options.getDefaultFile();
}

juce::PropertiesFile::Options makeGlobalSettingsOptions()
{
    return makeOptions (ids::globalSettingsName, ids::settingsSuffix, globalSaveDelayMs);
}

juce::PropertiesFile::Options makePreferencesOptions()
{
    // The leading dot changes how JUCE builds the name: the suffix then replaces whatever follows
    // the last dot of the application name, while without it the suffix is appended. For a name
    // "a.b" that is "a.settings" against "a.b.settings".
    return makeOptions (ids::preferencesName, "." + ids::settingsSuffix, preferencesSaveDelayMs);
}

juce::File globalSettingsFile()
{
    return fileOf (makeGlobalSettingsOptions());
}

juce::File preferencesFile()
{
    return fileOf (makePreferencesOptions());
}

juce::File presetsSettingsFile()
{
    const auto folder = settingsFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile (ids::presetsSettingsName + "." + ids::settingsSuffix);
}

std::unique_ptr<SettingsFile> openSettingsFile (const juce::PropertiesFile::Options& options)
{
    return openSettingsFile (fileOf (options), options);
}

std::unique_ptr<SettingsFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    return std::make_unique<SettingsFile> (file, options);
}

// The folder test asks the disk now, not at loading, so a folder that has appeared at the path
// since then also prevents the save.
bool canSave (const SettingsFile& settings)
{
    const auto& file = settings.getTarget();
    return settings.mayBeSaved() && settings.loadedCleanly() && file.getFullPathName().isNotEmpty() && ! file.isDirectory();
}

bool storeSetting (SettingsFile& settings, const juce::String& key, const juce::var& value)
{
    // Held from the comparison to the end of the save, so no other thread can change the values in
    // between. saveSettings takes the same lock again, which a JUCE critical section allows within
    // one thread.
    const juce::ScopedLock lock (settings.getLock());

    // containsKey is needed because a missing key reads as an empty string, and storing an empty
    // value for the first time would look like no change. An unchanged value counts as success
    // even when the file cannot be saved.
    if (settings.containsKey (key) && settings.getValue (key) == value.toString())
        return true;

    // Asked before setValue, so a refusal leaves the object as it was.
    if (! canSave (settings))
        return false;

    settings.setValue (key, value);

    // Saved here, safely; JUCE's pending save is dropped either way.
    const bool saved = saveSettings (settings);
    if (! saved)
        settings.setNeedsToBeSaved (false);
    return saved;
}

bool saveSettings (SettingsFile& settings)
{
    const juce::ScopedLock lock (settings.getLock());
    if (! canSave (settings))
        return false;

    if (! writeSettingsXml (settings.getTarget(), settings.getAllProperties()))
        return false;

    // Cleared only once the new file is in place; after a failure the values still count as
    // unsaved.
    settings.setNeedsToBeSaved (false);
    return true;
}

// Opens the file anew on each call, so a value saved by another instance is seen. A refused file
// has no values and gives the fallback.
int readGlobalInt (const juce::String& key, int fallback)
{
    const auto settings = openSettingsFile (makeGlobalSettingsOptions());
    return settings->getIntValue (key, fallback);
}

// The whole file is written again, so it is read first: the other keys stored in it are carried
// over.
bool writeGlobalInt (const juce::String& key, int value)
{
    const auto settings = openSettingsFile (makeGlobalSettingsOptions());
    return storeSetting (*settings, key, value);
}

int readHelpLineSetting()
{
    const auto value = readGlobalInt (ids::tooltipOnKey, 0);
    // The cast folds two tests into one: -1 becomes a very large unsigned number, so it fails like
    // 2 does and reads as 0.
    return (unsigned int) value > 1u ? 0 : value;
}

int readWheelSetting()
{
    const auto value = readGlobalInt (ids::wheelOnKey, 1);
    // The same range test, but anything other than 0 or 1 reads as 1, which is also the fallback.
    return (unsigned int) value > 1u ? 1 : value;
}

void migrateLegacySettingsFiles()
{
    const auto appData = applicationDataFolder();
    if (appData == juce::File())
        return;

    const auto target = settingsFolder();
    const auto productFolder = productFolderIn (appData);

    // The product folder comes before its parent. If both hold a file of the same name, the one
    // from the product folder is moved and the other stays where it is.
    for (const auto& source : { productFolder, productFolder.getParentDirectory() })
    {
        if (source.getFullPathName().equalsIgnoreCase (target.getFullPathName()) || ! source.isDirectory())
            continue;

        // Matching is exact: only this product's own settings files move.
        juce::Array<juce::File> files;
        // The names are gathered before anything moves, so the folder does not change while it is
        // being listed.
        for (const auto& entry : juce::RangedDirectoryIterator (source, false, ids::legacySettingsPattern, juce::File::findFiles))
            if (entry.getFile().getFileName().startsWith (ids::productName + "_"))
                files.add (entry.getFile());

        // Comes before the target folder is made, so nothing is created when there is nothing to
        // move.
        if (files.isEmpty())
            continue;

        if (! target.isDirectory() && target.createDirectory().failed())
            return;

        for (const auto& file : files)
        {
            const auto destination = target.getChildFile (file.getFileName());

            // Settings already in the target win; the move itself never replaces either.
            if (! destination.exists())
                moveFileNoReplace (file, destination);
        }
    }
}

} // namespace k4748p
