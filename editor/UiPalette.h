#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

class PhosphorTheme;

// The flat colour table of the chrome shared by every window of the process (bank browser,
// bank bar, in-window menu, gesture card). Copied by value; the entries below are the ones read.
class UiPalette
{
public:
    enum Entry : std::size_t
    {
        panelFill = 3,         // the browser's inline panels
        browserFill = 4,       // the bank browser
        fieldFill = 5,         // text fields and lists
        menuPanel = 6,         // in-window menu and gesture card
        browserButtonFill = 7, // the browser's buttons
        barFill = 8,           // the bank bar; the browser's inner band
        editorFill = 10,       // the browser panels' text editors
        buttonFace = 13,       // browser buttons; the bank bar's arrow boxes
        buttonFaceOn = 14,     // browser buttons when on
        scrim = 15,            // behind the browser's inline panels, drawn with reduced alpha
        mainText = 23,         // main text
        secondaryText = 24,    // secondary text, headings
        disabledText = 25,     // disabled menu rows
        hintText = 26,         // the search box's hint
        barText = 27,          // the bank bar's name; the browser's inner band
        buttonText = 28,       // browser button text; the bank bar's arrow glyphs
        editorText = 33,       // the save panel's editors
        accent = 48,           // focus outline, ticks, selected text
        caret = 50,            // caret and toggle tick
        selectedFill = 53,     // selected row and text selection
        hoveredCategoryFill = 54,
        hoveredMenuFill = 56,
        border = 69,         // borders, outlines, rules
        separator = 70,      // menu separators
        arrowBoxOutline = 73 // the bank bar's arrow boxes
    };

    static constexpr std::size_t numEntries = 82;

    /** The warm dark brown scheme every chrome component shows before any window registers. */
    UiPalette();

    /** The defaults with the read entries taken from the theme's background and levels. */
    static UiPalette fromTheme (const PhosphorTheme& theme);

    /** The one palette the chrome reads; created on first use and never moved. Message thread only. */
    static UiPalette& current();

    juce::Colour& operator[] (std::size_t index) noexcept { return colours[index]; }
    juce::Colour operator[] (std::size_t index) const noexcept { return colours[index]; }

    bool operator== (const UiPalette& other) const noexcept { return colours == other.colours; }
    bool operator!= (const UiPalette& other) const noexcept { return ! operator== (other); }

    std::array<juce::Colour, numEntries> colours;
};

/** WCAG 2 relative luminance of the colour's RGB, alpha ignored. */
double relativeLuminance (juce::Colour colour) noexcept;

/** text lifted (brighter, then less saturated) until it reads on background at 4.65:1; at most 200 steps. */
juce::Colour ensureContrast (juce::Colour text, juce::Colour background);
