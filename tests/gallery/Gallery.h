#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One image of the gallery, rendered once per theme type into "<name>-<type>.png".
struct GalleryPage
{
    juce::String name;
    std::function<juce::Image (PhosphorTheme&)> render;
};

namespace gallery
{
/** Every page registered so far, in registration order within a file. */
std::vector<GalleryPage>& pages();

/** Registers a page from a static object: `static gallery::Registration x { "name", fn };`. */
struct Registration
{
    Registration (juce::String name, std::function<juce::Image (PhosphorTheme&)> render);
};

/** Lower-case name of a theme type, as used in the file names. */
juce::String typeName (PhosphorThemeType type);

/** A caption in the theme's font at a dim level. */
void caption (juce::Graphics& g, PhosphorTheme& theme, const juce::String& text, juce::Rectangle<int> area);

/** Paints a component (and its children) into the graphics context at its position. */
void paintAt (juce::Graphics& g, juce::Component& component);
} // namespace gallery
