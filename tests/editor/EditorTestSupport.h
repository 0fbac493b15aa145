/*
 * Sets up a plugin editor that finds its user folders in a temporary directory, and offers small
 * helpers to check a transform and to paint the editor into an image. EditorFixture creates the
 * sandbox first, then the processor, and the editor once open is called; destruction runs the
 * other way round.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace editortest
{
/** HOME and the XDG folders in a fresh temporary folder for the life of the object; the name is
    unique, since parallel test processes would otherwise pick the same free name at once. */
class SandboxHome
{
public:
    SandboxHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tidewell-editor-home-" + juce::Uuid().toString()))
    {
        root.createDirectory();
        root.getChildFile ("Documents").createDirectory();
        remember ("HOME", root.getFullPathName());
        remember ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName());
        remember ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName());
        remember ("XDG_DOCUMENTS_DIR", root.getChildFile ("Documents").getFullPathName());
    }

    ~SandboxHome()
    {
        // Restores in reverse order, so if a name was remembered twice its oldest value would win.
        for (auto i = saved.size(); --i >= 0;)
        {
            const auto& [name, value] = saved.getReference (i);
            if (value.isEmpty())
                unsetenv (name.toRawUTF8());
            else
                setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
        }
        root.deleteRecursively();
    }

    const juce::File root;

private:
    // An unset variable is stored as an empty string, which the destructor answers with unsetenv.
    void remember (const juce::String& name, const juce::String& value)
    {
        const char* old = std::getenv (name.toRawUTF8());
        saved.add ({name, old != nullptr ? juce::String (old) : juce::String()});
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    }

    juce::Array<std::pair<juce::String, juce::String>> saved;
};

/** A sandboxed home, a processor of the given wrapper and, on demand, its editor. */
struct EditorFixture
{
    explicit EditorFixture (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : processor (testsupport::makeProcessor (wrapper))
    {
    }

    ~EditorFixture() { editor.reset(); }

    PluginEditor& open()
    {
        // A second call replaces the editor, so a reference returned earlier must no longer be
        // used.
        editor = std::make_unique<PluginEditor> (*processor);
        return *editor;
    }

    // Declared first so that the variables are redirected before the processor is built and
    // restored after it has gone.
    SandboxHome home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

// The two scale factors may be off by rounding, but shear and offset must be exactly zero.
inline bool isScale (const juce::AffineTransform& t, float s)
{
    return std::abs (t.mat00 - s) < 1.0e-5f && std::abs (t.mat11 - s) < 1.0e-5f && t.mat01 == 0.0f && t.mat10 == 0.0f &&
           t.mat02 == 0.0f && t.mat12 == 0.0f;
}

inline juce::Image renderEditor (PluginEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}
} // namespace editortest
