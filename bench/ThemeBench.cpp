/*
 * Times the theme's colour and font look-ups and the software repaint of a row of themed buttons.
 * Each benchmark calls ensureGui first, because fonts and components need JUCE running. The
 * repaint draws ButtonRow into an image, so no window is opened and the theme type comes from the
 * benchmark argument.
 */
#include "editor/ButtonLAF.h"
#include "editor/K4748FontLookAndFeel.h"
#include "editor/PhosphorLookAndFeel.h"
#include "editor/PhosphorTextButton.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
// The message manager and the process font look-and-feel, as inside a host with a window open.
void ensureGui()
{
    // Built once, on the first call. Statics are destroyed in reverse order, so the fonts go
    // before JUCE shuts down; swapping the two lines would turn that round.
    static const juce::ScopedJuceInitialiser_GUI gui;
    static const SharedFontLookAndFeel fonts;
}

// The levels a paint asks for, over all three types.
void BM_ThemeColour (benchmark::State& state)
{
    ensureGui();
    std::array<PhosphorTheme, 3> themes;
    themes[1].setType (PhosphorThemeType::green);
    themes[2].setType (PhosphorThemeType::gold);
    constexpr std::array<float, 7> levels{0.18f, 0.3f, 0.4f, 0.55f, 0.7f, 0.85f, 0.95f};
    size_t i = 0;
    for (auto _ : state)
    {
        // 3 and 7 share no factor, so i steps through all 21 pairs of theme and level before
        // repeating.
        benchmark::DoNotOptimize (themes[i % 3].colour (levels[i % levels.size()]));
        ++i;
    }
}
BENCHMARK (BM_ThemeColour);

void BM_ThemeFont (benchmark::State& state)
{
    ensureGui();
    PhosphorTheme theme;
    for (auto _ : state)
        benchmark::DoNotOptimize (theme.font (12.0f));
}
BENCHMARK (BM_ThemeFont);

// A row of the editor's switches as a window shows them: three text buttons (one lit),
// two boxed buttons and the A/B toggle, across the gallery's 900 px width.
struct ButtonRow : juce::Component
{
    explicit ButtonRow (PhosphorTheme& t)
        : theme (t), editorLook (t), boxLook (LAFs::ButtonLAF::box, &t), abLook (LAFs::ButtonLAF::abToggle, &t)
    {
        setLookAndFeel (&editorLook);
        // These pass no look of their own, so they take editorLook from the row, their parent.
        for (const char* name : {"BYPASS", "K47 IN", "K48 IN"})
            add (std::make_unique<PhosphorTextButton> (theme, name), nullptr);
        add (std::make_unique<juce::TextButton> ("MATCH"), &boxLook);
        add (std::make_unique<juce::TextButton> ("A->B"), &boxLook);
        add (std::make_unique<juce::TextButton>(), &abLook);
        // Index 1 is K47 IN and index 5 the A/B toggle: the order of the add calls matters here.
        buttons[1]->setToggleState (true, juce::dontSendNotification);
        buttons[5]->setToggleState (true, juce::dontSendNotification);
        setSize (900, 40);
        // Six buttons of 130 px at a step of 148: the last starts at 10 + 5 * 148 = 750 and ends
        // at 880, inside the 900 px.
        int x = 10;
        for (auto& b : buttons)
        {
            b->setBounds (x, 7, 130, 26);
            x += 148;
        }
    }

    ~ButtonRow() override
    {
        // The looks are members and end before the Component base does, so the row must let go of
        // editorLook here. The buttons drop theirs in the same way.
        for (auto& b : buttons)
            b->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void add (std::unique_ptr<juce::Button> b, juce::LookAndFeel* look)
    {
        b->setLookAndFeel (look);
        // The parent only refers to the child; the vector owns it, so b is moved after this call.
        addAndMakeVisible (*b);
        buttons.push_back (std::move (b));
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme.backgroundColour()); }

    PhosphorTheme& theme;
    PhosphorLookAndFeel editorLook;
    LAFs::ButtonLAF boxLook, abLook;
    std::vector<std::unique_ptr<juce::Button>> buttons;
};

void BM_ThemedButtonRowRepaint (benchmark::State& state)
{
    ensureGui();
    // Declared before the row, which keeps a reference to it and so has to end first.
    PhosphorTheme theme;
    theme.setType (static_cast<PhosphorThemeType> (state.range (0)));
    ButtonRow row (theme);
    juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Draws the row and its children in one call; paint fills the whole area again before the
        // buttons.
        row.paintEntireComponent (g, false);
    }
    state.SetLabel (theme.getType() == PhosphorThemeType::green ? "green" : "amber");
}
BENCHMARK (BM_ThemedButtonRowRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
