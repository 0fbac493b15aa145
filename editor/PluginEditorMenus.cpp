/*
 * Builds the help menu, shows it scaled inside the editor and acts on the chosen row. Rows and
 * handleHelpMenu() are tied together by plain integer ids, so a new row needs a case there as
 * well. showMenu() and showHelpMenu() both end in showMenuPages(), which turns window pixels into
 * design units. Failures when opening the web address or storing the default size go to the help
 * line through pinHelp().
 */
#include "PluginEditor.h"

#include "editor/HelpTexts.h"
#include "editor/QuickGuideLink.h"
#include "platform/Opener.h"
#include "processor/ProcessFlags.h"

#include <cmath>

namespace
{
const juce::String sizeNotWrittenMessage{"SIZE - could not write the Default preset. The default size was NOT changed."};

InlineMenu::Item row (int id, const juce::String& text, bool ticked = false)
{
    return {id, text, true, ticked, helpTextForMenuItem (id)};
}

// Menu ids 8 to 13 in the order of the guide paths (screen editions first, then paper).
constexpr size_t guideForMenuId[] = {0, 3, 1, 4, 2, 5};
} // namespace

std::vector<InlineMenu::Page> PluginEditor::helpMenuPages() const
{
    // Each flag is read once, so a row's wording and its tick agree even if the flag changes
    // meanwhile.
    const bool help = processflags::helpLine.load() != 0;
    const bool wheel = processflags::wheel.load() != 0;

    InlineMenu::Page first;
    first.push_back (row (1, "About"));
    // Page links count down from pageLinkBase: minus 1 leads to the second page, and pageLinkBase
    // itself, used by Back, to the first. The order of the returned pages must match.
    first.emplace_back (InlineMenu::pageLinkBase - 1, "Manuals", true, false, helptexts::menuGuidesPage);
    first.push_back (row (19, "Mod Keys"));
    first.emplace_back();
    first.push_back (row (18, help ? "Tooltip is ON" : "Tooltip is OFF", help));
    first.push_back (row (20, wheel ? "Mouse Wheel is ON" : "Mouse Wheel is OFF", wheel));
    first.push_back (row (14, "Open Preset Folder"));
    first.push_back (row (15, "Set Default Size"));

    InlineMenu::Page guides;
    guides.emplace_back (InlineMenu::pageLinkBase,
                         juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back")),
                         true,
                         false,
                         helptexts::menuFirstPage);
    guides.emplace_back (juce::String ("Manuals"));
    guides.push_back (row (4, "Quick Guides"));
    guides.emplace_back();
    guides.push_back (row (8, "EN - Dark"));
    guides.push_back (row (9, "EN - Print"));
    guides.push_back (row (10, "DE - Dark"));
    guides.push_back (row (11, "DE - Print"));
    guides.push_back (row (12, "JA - Dark"));
    guides.push_back (row (13, "JA - Print"));

    return {std::move (first), std::move (guides)};
}

void PluginEditor::showHelpMenu()
{
    // This is a position in the button's parent, passed on as an editor position, so the button
    // has to be a direct child of the editor.
    const auto anchor = quorTopStrip.menuButton.getBoundsInParent().getBottomLeft();
    showMenuPages (*this, anchor, helpMenuPages(), [this] (int id) { handleHelpMenu (id); });
}

void PluginEditor::showMenu (juce::Component& anchor,
                             juce::Point<int> point,
                             std::vector<InlineMenu::Item> items,
                             std::function<void (int)> onSelect)
{
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (items));
    showMenuPages (anchor, point, std::move (pages), std::move (onSelect));
}

void PluginEditor::showMenuPages (juce::Component& anchor,
                                  juce::Point<int> point,
                                  std::vector<InlineMenu::Page> pages,
                                  std::function<void (int)> onSelect)
{
    // The menu works in design units under the window's scale.
    const float s = uiScale > 0.0f ? uiScale : 1.0f;
    // A window point of (300, 90) at s = 1.5 becomes (200, 60).
    const auto inEditor = getLocalPoint (&anchor, point.toFloat()) / s;

    // The usable area ends where the help line starts.
    const int helpTop = (int) std::floor ((float) tooltipStrip.getBoundsInParent().getY() / s);
    // Kept at 1 or more so that the menu area is not empty when the help line has no position yet.
    const int usableHeight = juce::jlimit (1, fullDesignHeight, helpTop);
    const juce::Point<int> at ((int) std::floor (inEditor.x), juce::jmin ((int) std::floor (inEditor.y), usableHeight));

    const auto scale = juce::AffineTransform::scale (s);
    // Menu and backdrop are separate components, so both need the scale; resized() renews it while
    // the menu is open.
    inlineMenu.setTransform (scale);
    inlineMenu.getBackdrop().setTransform (scale);
    inlineMenu.show (*this, at, {0, 0, designWidth, usableHeight}, std::move (pages), std::move (onSelect));
}

void PluginEditor::handleHelpMenu (int id)
{
    switch (id)
    {
        case 1:
            showAbout();
            break;
        case 4:
        {
            // A string_view does not promise a terminator, so the length is passed along.
            const juce::String address (quickguide::webAddress.data(), quickguide::webAddress.size());
            if (const auto result = platform::openWebAddress (address); ! result.ok())
                pinHelp (result.error, messageMs);
            break;
        }
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            // The case labels keep the index within 0 to 5. Id 9 gives index 1, which maps to path
            // 3.
            openUserGuide (userGuidePaths[guideForMenuId[id - 8]]);
            break;
        case 14:
            openPresetFolder();
            break;
        case 15:
            if (! writeDefaultSize())
                pinHelp (sizeNotWrittenMessage, messageMs);
            break;
        case 18:
            setTooltipsOn();
            break;
        case 19:
            showModKeys();
            break;
        case 20:
            toggleMouseWheel();
            break;
        default:
            break;
    }
}
