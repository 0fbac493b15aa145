/*
 * Renders every registered page in three theme types, writes each as a PNG and checks the file by
 * reading it back. Pages arrive through static Registration objects, which fill one shared list
 * before main walks it. A failed image is reported and counted but does not stop the rest; the
 * exit code is 1 if anything failed, if there were no pages or if the folder could not be made.
 */
#include "Gallery.h"
#include "editor/K4748FontLookAndFeel.h"

#include <iostream>

namespace gallery
{
std::vector<GalleryPage>& pages()
{
    // Static objects in different source files are constructed in no fixed order. A local static
    // is created on the first call, so the list exists whichever page registers first.
    static std::vector<GalleryPage> registered;
    return registered;
}

Registration::Registration (juce::String name, std::function<juce::Image (PhosphorTheme&)> render)
{
    pages().push_back ({std::move (name), std::move (render)});
}

juce::String typeName (PhosphorThemeType type)
{
    switch (type)
    {
        case PhosphorThemeType::amber:
            return "amber";
        case PhosphorThemeType::green:
            return "green";
        case PhosphorThemeType::gold:
            return "gold";
    }
    return "type" + juce::String (static_cast<int> (type));
}

void caption (juce::Graphics& g, PhosphorTheme& theme, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (theme.colour (0.55f));
    g.setFont (theme.font (9.0f));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void paintAt (juce::Graphics& g, juce::Component& component)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (component.getPosition());
    component.paintEntireComponent (g, false);
}
} // namespace gallery

namespace
{
// Needs at least one pixel, so callers check isValid first. A single differing pixel is enough to
// pass: a page with nothing but its caption does not count as blank.
bool isUniform (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0).getARGB();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != first)
                return false;
    return true;
}

// Writes the image, then reads the file back: it must exist, decode and not be one colour.
juce::String writeAndCheck (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return "rendered no image";

    // A FileOutputStream on an existing file appends to it, so without this the old image would
    // stay in front of the new one.
    file.deleteFile();
    {
        // The inner scope closes the stream, flushing its buffer, before the file is read back.
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return "could not be written";
    }

    const auto back = juce::ImageFileFormat::loadFrom (file);
    if (! back.isValid())
        return "was not written as a readable PNG";
    if (isUniform (back))
        return "is blank";
    // An empty string means success; main counts any other text as a failure.
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it outlives the fonts and everything rendered below.
    const juce::ScopedJuceInitialiser_GUI juce;
    const SharedFontLookAndFeel fonts; // as in the plug-in's window

    // getChildFile returns an absolute argument as it is, so both relative and absolute folders
    // work.
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File::getCurrentWorkingDirectory().getChildFile ("gallery"));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0, written = 0;
    for (const auto& page : gallery::pages())
    {
        for (auto type : {PhosphorThemeType::amber, PhosphorThemeType::green, PhosphorThemeType::gold})
        {
            PhosphorTheme theme;
            theme.setType (type);
            const auto file = folder.getChildFile (page.name + "-" + gallery::typeName (type) + ".png");
            const auto problem = writeAndCheck (page.render (theme), file);
            if (problem.isNotEmpty())
            {
                std::cerr << file.getFullPathName() << " " << problem << "\n";
                ++failures;
            }
            else
            {
                ++written;
            }
        }
    }

    std::cout << written << " gallery images in " << folder.getFullPathName() << "\n";
    // With no pages the loop counts no failures, so an empty gallery has to be turned into an
    // error here.
    if (gallery::pages().empty())
    {
        std::cerr << "no gallery pages registered\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
