#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The editor's own popup menu: a child component of the editor, never a separate window, so it
// scales with the editor and stays inside the plug-in's area. Pages of rows; a row may tick, be
// disabled, be a header or separator, link to another page, or split into segments chosen one by
// one. Paints with the chrome palette of the window it is in. Message thread only.
class InlineMenu : public juce::Component
{
public:
    struct Segment
    {
        int id = 0; // 0 or less: neither drawn nor selectable
        juce::String text;
        bool ticked = false;
        juce::String help;
    };

    struct Item
    {
        /** A normal row. */
        Item (int itemId, juce::String itemText, bool isEnabled, bool isTicked, juce::String helpLine);
        /** A header row. */
        explicit Item (juce::String headerText);
        /** A separator row. */
        Item();

        bool isPageLink() const noexcept { return id <= pageLinkBase; }
        int linkedPage() const noexcept { return -id + pageLinkBase; }

        int id = 0; // -100 or less: a link to page (-id - 100)
        juce::String text;
        bool enabled = false;
        bool ticked = false;
        bool separator = false;
        bool header = false;
        juce::String help;
        std::vector<Segment> segments;
    };

    using Page = std::vector<Item>;

    // An invisible click catcher behind the menu.
    class Backdrop : public juce::Component
    {
    public:
        Backdrop() = default;
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void()> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backdrop)
    };

    static constexpr int pageLinkBase = -100;
    static constexpr int topPadding = 4;
    static constexpr int separatorHeight = 7;
    static constexpr int headerHeight = 18;
    static constexpr int rowHeight = 22;
    static constexpr int minimumWidth = 150;
    static constexpr int maximumWidth = 380;
    static constexpr int edgeGap = 4;
    static constexpr float itemFontHeight = 14.4f;
    static constexpr float headerFontHeight = 12.0f;

    InlineMenu();
    ~InlineMenu() override;

    /** Opens at anchor (parent coordinates) inside area; with no pages it does nothing at all.
        A second show while open replaces the pages and the hook. */
    void show (juce::Component& parent,
               juce::Point<int> anchor,
               juce::Rectangle<int> area,
               std::vector<Page> pages,
               std::function<void (int)> onSelect);

    /** Hides the menu and the backdrop and forgets the pages and the hook; calls nothing. */
    void close();

    /** Ignored when out of range. */
    void setPage (int page);

    std::function<void (const juce::String&)> onHelpLine;

    /** Where the menu last opened, in its parent's coordinates; kept after closing. */
    juce::Point<int> getLastOpeningPoint() const noexcept { return anchor; }

    int getCurrentPage() const noexcept { return currentPage; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    int getHoverSegment() const noexcept { return hoverSegment; }
    int getNumPages() const noexcept { return static_cast<int> (pages.size()); }
    Backdrop& getBackdrop() noexcept { return backdrop; }

    static int heightOf (const Item&) noexcept;

    /** Width and height the page needs inside an area of the given width. */
    static juce::Point<int> sizeFor (const Page&, int areaWidth);

    /** Bounds for a menu of that size opening at anchor inside area. */
    static juce::Rectangle<int> placement (juce::Point<int> size, juce::Point<int> anchor, juce::Rectangle<int> area);

    /** Cell of segment index in a row of count segments in a menu of menuWidth. */
    static juce::Rectangle<int> cellBounds (int index, int count, int menuWidth, int top, int height) noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Hit
    {
        int row = -1;
        int segment = -1;
    };

    const Page* page() const noexcept;
    const Item* row (int index) const noexcept;
    Hit hitAt (juce::Point<int>) const;
    int segmentAt (int x, const Item&) const;
    void sendHelpLine();
    void choose (int id);
    void activate (const Item&);
    bool moveHover (int start, int step);
    bool moveSegment (int step);
    bool backToFirstPage();
    void paintRow (juce::Graphics&, const Item&, int index, int y) const;
    void paintTick (juce::Graphics&, float x, float m) const;

    Backdrop backdrop;
    std::vector<Page> pages;
    int currentPage = 0;
    int hoverIndex = -1;
    int hoverSegment = -1;
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
    std::function<void (int)> onSelect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineMenu)
};
