/*
 * Checks how the editor chooses, limits and stores its window size. Opening takes a width from the
 * state, the extra value, the default preset or the fixed 1442, and the height follows from the
 * 1442 x 643 design. Later, timer 3 applies the width of a state restored shortly after opening,
 * and timer 4 deals with a host that gave a slightly different size. FakeDisplays changes a list
 * shared by the whole process, so a test creates it before the editor opens.
 */
#include "EditorTestSupport.h"

#include "processor/Identifiers.h"
#include "store/BankRoot.h"

#include <optional>

using editortest::EditorFixture;

namespace
{
/** Replaces the display list for the life of the object; the real one comes back after. */
class FakeDisplays
{
public:
    // Without an area the list stays empty, as on a machine with no display. Otherwise it holds
    // one main display at scale 1 whose user area equals its total area.
    explicit FakeDisplays (std::optional<juce::Rectangle<int>> userArea)
    {
        auto& displays = list();
        if (! userArea.has_value())
        {
            displays.displays.clear();
            return;
        }
        juce::Displays::Display d;
        d.isMain = true;
        d.totalArea = d.userArea = *userArea;
        d.scale = 1.0;
        d.dpi = 96.0;
        displays.displays.clearQuick();
        displays.displays.add (d);
    }

    // refresh() asks the system for its displays again, so no copy of the old list has to be kept.
    ~FakeDisplays() { list().refresh(); }

private:
    // JUCE hands the list out as const; the cast is what lets a test replace its entries.
    static juce::Displays& list() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
};

// Sends the processor's own state through the XML and binary form with the width attribute
// replaced, so the load under test differs from the current state in its width.
void restoreStateWithWidth (PluginProcessor& processor, int width)
{
    auto xml = processor.getParameterState().copyState().createXml();
    xml->setAttribute (ids::editorWidthKey, width);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

// Counts resizes and ignores pure moves.
struct SizeCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { changes += wasResized ? 1 : 0; }
    int changes = 0;
};
} // namespace

TEST (EditorWindowSize, InitialWidthTakesTheFirstStoredWidthAboveZero)
{
    struct Case
    {
        int property, extra, expected;
    };
    const int fallback = 1442;
    // The state property comes before the extra value, so 1000 beats 1200. A value of 0 or below
    // is passed over, so -5 gives way to 900, and 500 is raised to the minimum of 721.
    for (const auto& c : std::vector<Case>{{0, 0, fallback}, {1000, 1200, 1000}, {0, 1200, 1200}, {500, 0, 721}, {-5, 900, 900}})
    {
        SCOPED_TRACE (juce::String (c.property) + " " + juce::String (c.extra));
        EditorFixture f;
        // A width in the default preset would be one more source and would spoil the fallback
        // case.
        ASSERT_EQ (k4748p::readDefaultWindowWidth(), 0);
        if (c.extra != 0)
            f.processor->setExtraValue (c.extra, ids::editorWidthKey, ids::extraElement);
        if (c.property != 0)
            f.processor->getParameterState().state.setProperty (ids::editorWidthKey, c.property, nullptr);
        auto& e = f.open();
        EXPECT_EQ (e.getWidth(), c.expected);
        EXPECT_EQ (e.getHeight(), juce::roundToInt (c.expected * 643.0 / 1442.0));
    }
}

TEST (EditorWindowSize, DefaultPresetWidthComesAfterTheStateAndTheExtraValue)
{
    EditorFixture f;
    // Makes sure that the file lies inside the fixture's own folder before anything is written to
    // it.
    ASSERT_TRUE (k4748p::getDefaultPresetFile().isAChildOf (f.home.root));
    ASSERT_TRUE (k4748p::writeDefaultWindowWidth (1100));
    EXPECT_EQ (f.open().getWidth(), 1100);
}

TEST (EditorWindowSize, SizeForWidthKeepsTheShape)
{
    EditorFixture f;
    auto& e = f.open();
    // The height is width * 643 / 1442, rounded: 721 gives 321.5 and so 322, 1000 gives 445.9 and
    // so 446.
    EXPECT_EQ (e.sizeForWidth (721), juce::Rectangle<int> (0, 0, 721, 322));
    EXPECT_EQ (e.sizeForWidth (1000), juce::Rectangle<int> (0, 0, 1000, 446));
    EXPECT_EQ (e.sizeForWidth (1442), juce::Rectangle<int> (0, 0, 1442, 643));
}

TEST (EditorWindowSize, LimitsFollowASmallScreen)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    FakeDisplays small (juce::Rectangle<int> (0, 0, 1280, 720));
    EditorFixture f;
    f.processor->getParameterState().state.setProperty (ids::editorWidthKey, 1442, nullptr);
    auto& e = f.open();
    auto* c = e.getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 721);
    EXPECT_EQ (c->getMinimumHeight(), 322);
    // The upper limits are 90 percent of the screen, 1152 of 1280 and 648 of 720. The stored 1442
    // is cut to 1152, and the height follows as 513.7, rounded to 514.
    EXPECT_EQ (c->getMaximumWidth(), 1152);
    EXPECT_EQ (c->getMaximumHeight(), 648);
    EXPECT_EQ (e.getWidth(), 1152);
    EXPECT_EQ (e.getHeight(), 514);

    // Under the constrainer the shape holds within a pixel.
    for (int w : {800, 950, 1100, 1152})
    {
        auto bounds = juce::Rectangle<int> (0, 0, w, 300);
        // The flags say that only the right edge is being dragged, so the width leads and the
        // height of 300 is corrected from it. A width of 800 needs about 357.
        c->checkBounds (bounds, e.getBounds(), {}, false, false, false, true);
        EXPECT_NEAR ((double)bounds.getWidth() * 643.0 / 1442.0, (double)bounds.getHeight(), 1.0) << w;
    }
}

TEST (EditorWindowSize, WithoutAnyDisplayTheEditorKeepsItsDesignSize)
{
    FakeDisplays none (std::nullopt);
    EditorFixture f;
    auto& e = f.open();
    EXPECT_EQ (e.getWidth(), 1442);
    EXPECT_EQ (e.getHeight(), 643);
    // The width check has to cope with an empty display list as well.
    e.timerCallback (4);
    EXPECT_EQ (e.getWidth(), 1442);
}

TEST (EditorWindowSize, RestoreToleranceFollowsTheShape)
{
    const juce::Rectangle<int> design (0, 0, 1442, 643);
    struct Case
    {
        int w, h;
        bool matches;
    };
    // At the design size the width may be off by 4 but not by 5, and the height by 2 but not by 3.
    for (const auto& c : std::vector<Case>{
             {1442, 643, true}, {1446, 643, true}, {1438, 641, true}, {1447, 643, false}, {1442, 646, false}, {1437, 643, false}})
        EXPECT_EQ (PluginEditor::matchesRestoreSize (design, c.w, c.h), c.matches) << c.w << " x " << c.h;
    // A tall reference swaps the two tolerances.
    EXPECT_TRUE (PluginEditor::matchesRestoreSize ({0, 0, 100, 400}, 102, 405));
    // The width is the short side here: 2 off passes above and 3 off fails. The height passes at 5
    // off, more than the long side of the design is allowed.
    EXPECT_FALSE (PluginEditor::matchesRestoreSize ({0, 0, 100, 400}, 103, 400));
}

TEST (EditorWindowSize, LateStateWidthResizesOnceInsideTwoSeconds)
{
    EditorFixture f;
    auto& e = f.open();
    restoreStateWithWidth (*f.processor, 1000);
    e.timerCallback (3);
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 446);

    // Moves the opening 2500 ms into the past, so the next restored width comes too late to resize
    // the window.
    e.ageOpening (2500);
    restoreStateWithWidth (*f.processor, 1200);
    e.timerCallback (3);
    EXPECT_EQ (e.getWidth(), 1000);
    // The state holds the window's width again.
    EXPECT_EQ ((int)f.processor->getParameterState().state.getProperty (ids::editorWidthKey), 1000);
}

TEST (EditorWindowSize, Vst3HostOffByOnePixelIsNudgedAtIntegerScaleAndAcceptedAtFractional)
{
    // The parent's transform stands in for the host's scale. At 1.0 a missing pixel is corrected
    // by another resize; at 1.5 the window stays at 1441 while the state keeps 1442.
    for (float parentScale : {1.0f, 1.5f})
    {
        SCOPED_TRACE (parentScale);
        EditorFixture f (juce::AudioProcessor::wrapperType_VST3);
        juce::Component host;
        host.setTransform (juce::AffineTransform::scale (parentScale));
        auto& e = f.open();
        host.setSize (1441, 643);
        host.addAndMakeVisible (e);
        e.setSize (1441, 643); // the host rounded the asked size
        // Attached after the manual resize, so it counts only what the tick does.
        SizeCounter counter;
        e.addComponentListener (&counter);
        e.timerCallback (4);
        e.removeComponentListener (&counter);
        if (parentScale == 1.0f)
        {
            EXPECT_GE (counter.changes, 1);
            EXPECT_EQ (e.getWidth(), 1442);
        }
        else
        {
            EXPECT_EQ (counter.changes, 0);
            EXPECT_EQ (e.getWidth(), 1441);
            EXPECT_EQ ((int)f.processor->getParameterState().state.getProperty (ids::editorWidthKey), 1442);
        }
        // The parent is destroyed before the fixture, so the editor is detached from it first.
        host.removeChildComponent (&e);
    }
}
