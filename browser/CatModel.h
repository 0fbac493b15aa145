#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NVBankBrowser;

// The model of the category list: Favorites, Search, then the bank root and every folder.
class BrowserCatModel : public juce::ListBoxModel
{
public:
    BrowserCatModel() = default;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    /** The text of a category row. */
    juce::String rowText (int row) const;

    NVBankBrowser* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserCatModel)
};
