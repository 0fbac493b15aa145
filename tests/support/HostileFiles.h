#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Entries a hostile or broken system can leave where the plug-in expects one of
// its small files. Each one that holds text also holds the values given, so a
// reader that got past a guard would show them instead of the defaults.
namespace testsupport
{
enum class HostileEntry
{
    deepNesting, // 200,000 nested elements, well under the size cap
    fifo,        // mode 0666, no writer
    linkToZero,  // a symbolic link to /dev/zero
    huge,        // 100 MiB, sparse, the values at its start
    doctype,     // a DOCTYPE whose entities give the values
    notUtf8      // Latin-1 bytes in a value
};

struct HostileEntryInfo
{
    HostileEntry entry;
    const char* name;
};

inline const std::vector<HostileEntryInfo>& hostileEntries()
{
    static const std::vector<HostileEntryInfo> all {
        { HostileEntry::deepNesting, "200,000 deep" },      { HostileEntry::fifo, "FIFO" },
        { HostileEntry::linkToZero, "link to /dev/zero" },  { HostileEntry::huge, "100 MiB" },
        { HostileEntry::doctype, "DOCTYPE with entities" }, { HostileEntry::notUtf8, "not UTF-8" },
    };
    return all;
}

inline constexpr std::int64_t hugeEntryBytes = 100 * 1024 * 1024;
inline constexpr int deepEntryLevels = 200000;

inline void writeRaw (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0) << file.getFullPathName();
    ASSERT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    ASSERT_EQ (::close (fd), 0);
}

/** Makes the entry at file. values: VALUE elements, for example
    <VALUE name="tooltip_on" val="1"/>; "&on;" in them stands for the text "1",
    through the DOCTYPE's entity in that case and written out in the others. */
inline void makeHostileEntry (HostileEntry entry, const juce::File& file, const std::string& values)
{
    file.getParentDirectory().createDirectory();
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    auto plain = values;
    for (std::string::size_type at; (at = plain.find ("&on;")) != std::string::npos;)
        plain.replace (at, 4, "1");

    const auto path = file.getFullPathName().toStdString();
    switch (entry)
    {
        case HostileEntry::deepNesting:
        {
            std::string text = header + "<PROPERTIES>" + plain;
            text.reserve (text.size() + 3 * deepEntryLevels);
            for (int i = 0; i < deepEntryLevels; ++i)
                text += "<a>";
            writeRaw (file, text);
            break;
        }

        case HostileEntry::fifo:
            ASSERT_EQ (::mkfifo (path.c_str(), 0666), 0);
            ASSERT_EQ (::chmod (path.c_str(), 0666), 0); // past the umask
            break;

        case HostileEntry::linkToZero:
            ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);
            break;

        case HostileEntry::huge:
            writeRaw (file, header + "<PROPERTIES>" + plain + "</PROPERTIES>\n");
            ASSERT_EQ (::truncate (path.c_str(), (off_t) hugeEntryBytes), 0);
            break;

        case HostileEntry::doctype:
        {
            // Entities nested ten deep as well, the form that expands into gigabytes.
            std::string doctype = "<!DOCTYPE PROPERTIES [\n<!ENTITY on \"1\">\n<!ENTITY l0 \"lol\">\n";
            for (int i = 1; i <= 10; ++i)
            {
                doctype += "<!ENTITY l" + std::to_string (i) + " \"";
                for (int k = 0; k < 10; ++k)
                    doctype += "&l" + std::to_string (i - 1) + ";";
                doctype += "\">\n";
            }
            doctype += "]>\n";
            writeRaw (file, header + doctype + "<PROPERTIES>" + values + "<VALUE name=\"laugh\" val=\"&l10;\"/></PROPERTIES>\n");
            break;
        }

        case HostileEntry::notUtf8:
            writeRaw (file, header + "<PROPERTIES>" + plain + "<VALUE name=\"note\" val=\"caf\xe9 cr\xe8me\"/></PROPERTIES>\n");
            break;
    }
}

/** What lstat sees of an entry (a link is not followed), and for a small
    regular file its bytes: equal before and after means nothing touched it. */
struct EntrySnapshot
{
    bool exists = false;
    mode_t mode = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::string linkTarget;
    std::string bytes;

    bool operator== (const EntrySnapshot&) const = default;
};

inline EntrySnapshot snapshotEntry (const juce::File& file)
{
    EntrySnapshot s;
    const auto path = file.getFullPathName().toStdString();
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
        return s;

    s.exists = true;
    s.mode = st.st_mode;
    s.size = (std::int64_t) st.st_size;
    s.inode = (std::uint64_t) st.st_ino;
    s.modifiedNs = (std::int64_t) st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = (std::int64_t) st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;

    if (S_ISLNK (st.st_mode))
    {
        char target[4096] {};
        const auto n = ::readlink (path.c_str(), target, sizeof (target) - 1);
        s.linkTarget.assign (target, n > 0 ? (size_t) n : 0);
    }
    else if (S_ISREG (st.st_mode) && st.st_size <= 4 * 1024 * 1024)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        s.bytes.assign ((const char*) block.getData(), block.getSize());
    }
    return s;
}

/** Every name in the folder, hidden ones included, sorted. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

} // namespace testsupport
