#pragma once

#include "InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The reference card of mouse and keyboard gestures, opened over the editor from the help menu.
// Titled sections of gesture and action rows, a legend of the mouse symbols used and a footer;
// any click closes it. It shrinks its font to fit the area it is given and paints with the chrome
// palette of the window it is in. Message thread only.
class ModKeysCard : public juce::Component
{
public:
    enum Modifier
    {
        shift = 1,
        ctrl = 2,
        alt = 4,
        ctrlAlso = 8 // prints "Ctrl" as well
    };

    enum Mouse
    {
        drag = 0,
        held = 1,
        click = 2,
        doubleClick = 3,
        rightClick = 4
    };

    struct Entry
    {
        int modifiers = 0;
        int mouse = drag;
        juce::String detail;
        juce::String action;
    };

    struct Section
    {
        juce::String title;
        std::vector<Entry> entries;
    };

    struct Rows
    {
        std::vector<Section> sections;
        juce::String footer;
    };

    using Backdrop = InlineMenu::Backdrop;

    static constexpr float largestFont = 14.4f;
    static constexpr float smallestFont = 12.0f;
    static constexpr float titleFontHeight = 12.0f;

    ModKeysCard();
    ~ModKeysCard() override;

    std::function<void()> onClose;

    void setRows (Rows rows);

    /** Chooses the font height and legend split for the area; returns (0, 0, width, height). */
    juce::Rectangle<int> preferredSize (juce::Rectangle<int> area);
    /** Sized by preferredSize, centred in the area; the backdrop covers the whole area. */
    void placeIn (juce::Rectangle<int> area);
    void show();
    /** Hides the card and its backdrop; onClose follows only when one of them was showing. */
    void close();

    /** Lays the content out at font height f with the current legend wrap width; returns the card size. */
    juce::Point<int> measure (float f);

    Backdrop& getBackdrop() noexcept { return backdrop; }
    float getFontHeight() const noexcept { return fontHeight; }
    int getRowHeight() const noexcept { return rowHeight; }
    int getTitleHeight() const noexcept { return titleHeight; }
    size_t getLegendSplit() const noexcept { return legendSplit; }
    const juce::String& getFooter() const noexcept { return footer; }
    const std::vector<Section>& getSections() const noexcept { return sections; }

    /** Titles of the legend items the content needs, in drawing order. */
    juce::StringArray legendTitles() const;

    /** Width of an entry's gesture in the row font of height f. */
    static float gestureWidth (const Entry&, float f);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    struct RowPlace
    {
        float gestureX = 0.0f, actionX = 0.0f;
        int top = 0;
    };

    struct SectionPlace
    {
        float x = 0.0f, gestureWidth = 0.0f, actionWidth = 0.0f, width = 0.0f;
        std::vector<RowPlace> rows;
    };

    enum class LegendSymbol
    {
        leftPointer,
        rightPointer,
        twice
    };

    struct LegendItem
    {
        LegendSymbol symbol;
        juce::String title;
    };

    std::vector<LegendItem> legendItems() const;
    static float legendItemWidth (const LegendItem&, float f);
    float legendRunWidth (const std::vector<LegendItem>&, size_t from, size_t to) const;
    size_t mostEntries() const;
    int legendTop() const;

    void paintGesture (juce::Graphics&, const Entry&, float x, float rowTop) const;
    float paintPointer (juce::Graphics&, const juce::String& letter, float x, float rowTop) const;
    void paintLegend (juce::Graphics&) const;

    Backdrop backdrop;
    std::vector<Section> sections;
    juce::String footer;
    float fontHeight = largestFont;
    int rowHeight = 20;
    int titleHeight = 18;
    int margin = 14;
    int columnGap = 12;
    int sectionGap = 24;
    float legendWrapWidth = 1.0e9f;
    size_t legendSplit = 0;
    std::vector<SectionPlace> layout;
    bool layoutValid = false;
    float contentWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModKeysCard)
};
