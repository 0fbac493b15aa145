/*
 * Renders a browser component straight into memory, writes each picture as a PNG and flags scenes
 * that came out identical. A program would first make a home, fill it with presets, then set the
 * output folder on the shot taker and take scenes one after another. Failures are printed and
 * remembered in a flag instead of stopping the run, so the caller has to look at the flag at the
 * end.
 */
#pragma once

// What the browser's screenshot programs share: a preset writer, the shot taker and a sandboxed home.
#include "browser/NVBankBrowser.h"
#include "platform/Platform.h"
#include "store/PresetFile.h"

#include <iostream>
#include <utility>
#include <vector>

namespace browsershots
{
inline void
writePreset (const juce::File& root, const juce::String& relative, const juce::String& note, const juce::StringArray& tags)
{
    // The relative path may contain subfolders, which are created before the write. The preset's
    // name is taken from the file name without its extension, so the two agree.
    const auto file = root.getChildFile (relative);
    file.getParentDirectory().createDirectory();
    k4748p::ValueRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.note = note;
    record.tags = tags;
    k4748p::writePresetFile (file, record, nullptr, true);
}

// The folder must be set before the first shot. Once failed is true, later good shots do not clear
// it.
struct Shots
{
    juce::File folder;
    std::vector<std::pair<juce::String, juce::Image>> taken;
    bool failed = false;

    void take (const juce::String& name, NVBankBrowser& browser)
    {
        juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
        {
            // The inner scope ends the drawing context before the pixels are encoded and compared.
            juce::Graphics g (image);
            browser.paintEntireComponent (g, true);
        }
        const auto file = folder.getChildFile (name + ".png");
        // A JUCE file stream opens an existing file at its end, so an old PNG has to go first or
        // the new data would be appended to it.
        file.deleteFile();
        juce::PNGImageFormat png;
        bool written = false;
        if (auto out = file.createOutputStream())
            written = png.writeImageToStream (image, *out);
        if (! written || file.getSize() == 0)
        {
            std::cerr << "not written: " << file.getFullPathName() << "\n";
            failed = true;
        }
        // The new picture is compared with the earlier ones before it joins the list, so it never
        // meets itself. Bounds are tested first because sameImage walks the size of its first
        // argument only.
        for (const auto& [otherName, other] : taken)
            if (other.getBounds() == image.getBounds() && sameImage (other, image))
            {
                std::cerr << name << " looks the same as " << otherName << "\n";
                failed = true;
            }
        taken.emplace_back (name, image);
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

/** A fresh home with Documents and config folders, set as the platform's folders. */
inline juce::File makeHome (const juce::String& prefix)
{
    // createTempFile only picks an unused name; the directory appears when its children are
    // created. The caller receives the path and is responsible for removing the folder.
    const auto home = juce::File::createTempFile (prefix);
    home.getChildFile ("Documents").createDirectory();
    home.getChildFile (".config").createDirectory();
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, home.getChildFile ("Documents"));
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, home.getChildFile (".config"));
    return home;
}
} // namespace browsershots
