#include "processor/StartupMigrations.h"

#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "processor/ProcessFlags.h"
#include "store/BankKeys.h"
#include "store/Favourites.h"
#include "store/SettingsFiles.h"

#include <juce_data_structures/juce_data_structures.h>

namespace startup
{
namespace
{
OncePerProcess& guardFor (Step step)
{
    static OncePerProcess guards[3];
    return guards[(int) step];
}

// The old file is read as it is and never written by this object.
constexpr int oldFileSaveDelayMs = 3000;

juce::PropertiesFile::Options oldFileOptions (bool forWriting)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = forWriting ? -1 : oldFileSaveDelayMs;
    options.doNotSave = ! forWriting;
    return options;
}

/** Lines broken at LF, CR or CR LF; blank lines and later duplicates (ignoring case) dropped. */
juce::StringArray favouriteLines (const juce::String& text)
{
    juce::StringArray lines;
    auto t = text.getCharPointer();
    juce::String line;

    const auto finishLine = [&lines, &line]
    {
        if (line.trim().isNotEmpty())
            lines.add (line);
        line = {};
    };

    while (! t.isEmpty())
    {
        const auto c = t.getAndAdvance();
        if (c == '\r')
        {
            if (*t == '\n')
                ++t;
            finishLine();
        }
        else if (c == '\n')
        {
            finishLine();
        }
        else
        {
            line += juce::String::charToString (c);
        }
    }
    finishLine();

    k4748p::removeDuplicatesIgnoringCase (lines);
    return lines;
}

bool looksAbsolute (const juce::String& entry)
{
    return entry.startsWithChar ('/') || entry.startsWithChar ('\\') || (entry.length() > 1 && entry[1] == ':');
}

void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

void runOncePerProcessSteps()
{
    guardFor (Step::legacySettings).run ([] { k4748p::migrateLegacySettingsFiles(); });
    guardFor (Step::favourites).run ([] { migrateFavourites(); });
    guardFor (Step::processFlags).run ([] { readProcessFlags(); });
}

int stepRunCount (Step step)
{
    return guardFor (step).runCount();
}

void readProcessFlags()
{
    processflags::helpLine.exchange (k4748p::readHelpLineSetting());
    processflags::wheel.exchange (k4748p::readWheelSetting());
}

namespace
{
struct StarCounts
{
    int kept = 0, already = 0, outside = 0, missing = 0;
    bool stopped = false; // a star could not be written: the pass ends without its marker
};

// Stars every old entry that names a preset file of this bank.
StarCounts starLegacyEntries (const juce::StringArray& entries, const juce::String& product)
{
    StarCounts counts;
    for (const auto& entry : entries)
    {
        // Windows paths of older versions are absolute but can never be inside this bank.
        const bool absolute = looksAbsolute (entry);
        const auto file = absolute && entry.startsWithChar ('/') ? juce::File (entry) : juce::File();

        if (! absolute || file == juce::File() || k4748p::bankKeyForFile (file).isEmpty())
        {
            ++counts.outside;
            continue;
        }

        if (! platform::getFileAttributes (file).isRegularFile)
        {
            ++counts.missing;
            continue;
        }

        if (k4748p::isFavourite (file))
        {
            ++counts.kept;
            ++counts.already;
            continue;
        }

        juce::String error;
        bool starred = k4748p::toggleFavourite (file, error);

        // Starred meanwhile by someone else, so the toggle took the star away: put it back.
        if (error.isEmpty() && ! starred)
            starred = k4748p::toggleFavourite (file, error);

        if (error.isNotEmpty())
        {
            log (product + " stopped after " + juce::String (counts.kept) + " kept: " + error);
            counts.stopped = true;
            return counts;
        }

        if (starred)
            ++counts.kept;
    }

    return counts;
}

// The old key goes once the marker is written; the marker alone already stops a second move.
void removeLegacyFavourites (const juce::File& oldFile, const juce::String& product)
{
    if (! oldFile.existsAsFile())
        return;

    const auto old = k4748p::openSettingsFile (oldFile, oldFileOptions (true));
    if (! old->containsKey (ids::legacyFavouritesKey))
        return;

    old->removeValue (ids::legacyFavouritesKey);
    if (! k4748p::saveSettings (*old))
    {
        old->setNeedsToBeSaved (false);
        log (product + ": the old favourites key could not be deleted (the marker still stops a second move).");
    }
}
} // namespace

void migrateFavourites()
{
    const auto& product = ids::favouritesMigrationName;

    if (k4748p::openSettingsFile (k4748p::makeGlobalSettingsOptions())->getIntValue (ids::favouritesMigratedKey, 0) == 1)
        return;

    const auto oldFile = k4748p::presetsSettingsFile();
    if (oldFile == juce::File() || ! oldFile.existsAsFile())
        return; // no marker: the next start looks again

    juce::StringArray entries;
    {
        const auto old = k4748p::openSettingsFile (oldFile, oldFileOptions (false));
        if (! old->containsKey (ids::legacyFavouritesKey))
            return;
        entries = favouriteLines (old->getValue (ids::legacyFavouritesKey));
    }

    const int total = entries.size();
    const auto counts = starLegacyEntries (entries, product);
    if (counts.stopped)
        return;
    const int kept = counts.kept, already = counts.already, outside = counts.outside, missing = counts.missing;

    {
        auto globals = k4748p::openSettingsFile (k4748p::makeGlobalSettingsOptions());
        if (! k4748p::storeSetting (*globals, ids::favouritesMigratedKey, 1))
        {
            log (product + ": the marker could not be written, so the pass runs again at the next start (it stars nothing twice).");
            return;
        }
    }

    const auto source = oldFile.existsAsFile() ? oldFile.getFileName() : juce::String ("(no old file)");
    log (product + ": " + juce::String (total) + " in " + source + ", " + juce::String (kept) + " kept (" + juce::String (already)
         + " already starred), " + juce::String (outside + missing) + " dropped (" + juce::String (outside) + " outside the bank, "
         + juce::String (missing) + " file missing).");

    removeLegacyFavourites (oldFile, product);
}

} // namespace startup
