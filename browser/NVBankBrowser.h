#pragma once

#include "browser/BankIndex.h"
#include "browser/BrowserLAF.h"
#include "browser/BrowserListBox.h"
#include "browser/CatListBox.h"
#include "browser/CatModel.h"
#include "browser/EdgeButtonLAF.h"
#include "browser/FingerprintThread.h"
#include "browser/GlyphFitLAF.h"
#include "browser/HoldToMenu.h"
#include "browser/OutsideCatcher.h"
#include "browser/SavePanel.h"
#include "browser/SaveScrim.h"
#include "browser/SearchEditor.h"
#include "browser/WarningInlinePanel.h"
#include "editor/InlineMenu.h"
#include "store/ValueRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class PluginEditor;
class PluginProcessor;

// The editor's manager of the preset bank: the two lists, the search box, the action buttons,
// the inline panels, the one status line and the background poll of the bank. Created hidden
// by the editor and shown over it. Message thread only, apart from the poll thread.
//
// The members below are the state the browser's parts share (lists, panels, files, keys),
// so they are public: those parts and their tests read and drive them.
class NVBankBrowser : public juce::Component, public juce::DragAndDropContainer, private juce::Timer, public juce::ListBoxModel
{
public:
    using BrowserLAF = BrowserLookAndFeel;
    using EdgeButtonLAF = EdgeButtonLookAndFeel;
    using GlyphFitLAF = GlyphFitLookAndFeel;
    using CatModel = BrowserCatModel;
    using SavePanel = BrowserSavePanel;
    using WarningInlinePanel = BrowserWarningPanel;
    using SaveScrim = BrowserSaveScrim;
    using OutsideCatcher = BrowserOutsideCatcher;
    using FingerprintThread = BankFingerprintThread;

    static constexpr std::uint32_t statusMs = 4000;
    static constexpr int timerMs = 250;
    static constexpr int ticksPerPoll = 6;
    static constexpr int designWidth = 720;

    explicit NVBankBrowser (PluginProcessor& processor);
    ~NVBankBrowser() override;

    //==============================================================================
    // What the editor calls.
    void setOpen (bool show);
    void setLoadedPresetName (const juce::String& name);
    void applyThemeColours();
    void rereadBank();
    void stepInFolder (int direction);
    void closeSavePanel();
    SavePanel& getSavePanel() noexcept { return savePanel; }
    WarningInlinePanel& getWarningPanel() noexcept { return warningPanel; }
    bool isSavePanelOpen() const { return savePanel.isVisible(); }
    bool isWarningPanelOpen() const { return warningPanel.isVisible(); }

    /** Writes the Default's window width and keeps the poll from reporting that write. */
    bool writeDefaultWindowWidth (int width);

    //==============================================================================
    // What the browser's parts call.
    void setStatus (const juce::String& text);
    std::vector<juce::TextButton*> actionButtons();
    void releaseLoadedPreset (const juce::String& path, const juce::String& name);
    void markPathDirty (const juce::File& file);
    void markFolderDirty (const juce::File& folder);
    bool isDirtyPath (const juce::File& file) const;

    /** Every own write that does not re-read the bank calls this right after writing: the
        fingerprint is taken again now, and no pass started before reports the change. */
    void acknowledgeOwnWrite();

    bool selectPresetRow (const juce::File& file);
    void selectLoadedPreset();
    void showFolder (int index);
    void showFavourites();
    void reloadFavourites();
    /** Re-lists favourites or results on the message thread, after the caller's status line. */
    void postRefresh();
    void refreshCurrentList();
    juce::Array<juce::File> listFolderPresets (const juce::File& folder) const;
    int folderIndexOf (const juce::File& folder) const;
    int folderDepth (int index) const;
    juce::String folderDisplayName (int index) const;
    static int indexOfPath (const juce::Array<juce::File>& files, const juce::File& file);
    void clearSearch();
    bool isPanelShowing() const;
    bool isStatusLive() const noexcept { return statusExpiry != 0; }

    /** The next focus target inside the open inline panel, or null. */
    juce::Component* nextPanelFocus (juce::Component* current, bool forward);

    //==============================================================================
    // The bank poll.
    void startPoll();
    void receivePollResult (std::int64_t fingerprint, std::shared_ptr<BankIndex> index, int startOwnWrite, int startReread);
    void applyBankIndex (std::int64_t fingerprint, std::shared_ptr<BankIndex> index, int startOwnWriteGeneration);

    void updateOutsideCatcher();

    //==============================================================================
    // Component, Timer and ListBoxModel.
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;

    //==============================================================================
    // Preset rows.
    /** The star square of a row of height h. */
    static juce::Rectangle<int> starArea (int rowHeight);
    bool isStarredRow (int row) const;
    bool isInStarArea (int row, const juce::MouseEvent& e) const;
    void toggleStar (int row);
    void showDetailFor (int row);
    static juce::String hoverDetailSuffix (const juce::StringArray& tags, const juce::String& note);
    /** The folder column of a row in the views: "root" or the folder names joined by " · ". */
    juce::String folderColumnText (const juce::File& file) const;

    //==============================================================================
    // Loading and stepping.
    void loadPresetRow (int row, bool closeAfter);
    void stepThroughBank (int direction);
    bool selectFolderOf (const juce::File& file);
    void updateStepNeighbours (int row);
    juce::String stepScopeKey() const;
    std::int64_t computeFolderStamp() const;
    juce::Array<juce::File> allBankPresets();
    static juce::String fitNoteToHelpLine (const juce::String& note, const std::function<bool (const juce::String&)>& fits);
    static juce::String describeReadFailure (const juce::File& file, const juce::String& tail);
    static juce::String skippedFileMessage (const juce::File& file);
    juce::String nothingToLoadMessage() const;
    static bool isReadablePreset (const juce::File& file);
    bool isPanelOpen() const { return isPanelShowing(); }

    /** The detail box of the bottom line (also the detail line's click area). */
    juce::Rectangle<int> detailBoxBounds() const;
    /** The bottom line's text, the first of: live status, hover, selection, search. */
    juce::String bottomLineText() const;
    juce::String searchStatusText() const;
    /** r(n): a design length at this width, rounded. */
    int scaled (int designLength) const;

    //==============================================================================
    // Search, the hover and help texts, and asking for the menus.
    static constexpr int maxSearchRows = 500;
    void runSearch();
    /** Favourites mode: stars set by another instance show, the selected preset kept. */
    void followOutsideStars();
    void leaveSearchCounts();
    bool isFavouritePath (const juce::File& file) const;
    void onStarClicked();
    /** A new index in search mode: the results again, the selected preset and its detail kept. */
    void rerunSearchKeepingSelection();
    void showHoverDetail();
    void showHoverDetailAt (juce::Point<int> positionInBrowser);
    juce::String hoverTextAt (juce::Point<int> positionInBrowser);
    juce::String presetHoverText (const juce::File& file);
    juce::String controlHelpText (juce::Point<int> positionInBrowser) const;
    void updatePanelHelp();
    void updatePanelHelpAt (juce::Point<int> positionInBrowser);
    juce::String panelHelpAt (juce::Point<int> positionInBrowser) const;
    static juce::String panelHelpText (int helpCase);
    bool isOverChild (const juce::Component& child, juce::Point<int> positionInBrowser) const;
    void showPresetMenu (int row, const juce::MouseEvent& e);
    void showFolderMenu (int row, const juce::MouseEvent& e);
    void backgroundClicked (const juce::MouseEvent& e) override;
    /** The last menu asked for (list and row), with or without an editor to show it; -2 when none. */
    struct MenuRequest
    {
        bool folderMenu = false;
        int row = -2;
    } lastMenuRequest;

    //==============================================================================
    // The keyboard (NVBankBrowserKeys.cpp). The lists and the search box ask handleKey first
    // with themselves as origin; keys that travel up to the browser come with none.
    /** True when the key was consumed; what is not goes on to the origin's own handling. */
    bool handleKey (const juce::KeyPress& key, juce::Component* origin);
    bool keyPressed (const juce::KeyPress& key) override;
    /** Key-state changes stop here while an inline panel is open. */
    bool keyStateChanged (bool isKeyDown) override;
    void focusPresets (bool selectFirst);
    void focusCategories();
    /** The category row of the current list mode. */
    int categoryRowForMode() const;

    //==============================================================================
    // Inline panels and saving (NVBankBrowserPanels.cpp, NVBankBrowserSave.cpp).
    /** The forms the SavePanel takes. SAVE and SAVE AS set no pending flag. */
    enum class PanelMode
    {
        save,
        saveAs,
        rename,
        renameFolder,
        newFolder,
        editDescription
    };

    /** What an opener puts into the SavePanel. Fields a mode hides are ignored. */
    struct PanelSetup
    {
        PanelMode mode = PanelMode::saveAs;
        juce::String name;
        juce::String description;
        juce::String tags;
        juce::String hint;
        juce::String nameHeading;        // empty: the mode's own heading
        juce::String pendingPath;        // RENAME FOLDER: the folder renamed; NEW FOLDER: the parent
        std::function<void()> onConfirm; // OK, and Return while the panel is open
    };

    /** The opening pattern of every mode: reset, fill, show in front, focus the first field. */
    void openSavePanelIn (const PanelSetup& setup);
    /** The base state before every opener; hides both panels. */
    void resetSavePanel();
    /** Asks a question in the warning panel; OK hides it and runs action, CANCEL only hides. */
    void showWarning (const juce::String& message, std::function<void()> action);
    /** False (and the reason as the status line) when the text breaks a tag rule. */
    bool checkTags (const juce::String& tagsText);
    bool checkNoteLength (const juce::String& description);
    void rememberFocusBeforePanel();
    void restoreFocusAfterPanel();

    static juce::String modeHeading (PanelMode mode);
    static bool modeShowsDescription (PanelMode mode);

    void openSavePanel (bool saveAs);
    void confirmSaveFromPanel (bool saveAs);
    void fillNameFromLoadedPreset();
    void savePreset (const juce::String& name, const juce::String& description, const juce::String& tagsText, bool isSaveAs);
    void saveAsStartupDefault();

    /** Runs after a save's checks and right before its write; tests put a rival writer here. */
    std::function<void()> beforeSaveWrite;
    /** How many times the scrim's picture was taken. */
    int scrimSnapshots = 0;

    //==============================================================================
    // File operations: moving and dropping, stars, renaming and folders, deleting,
    // descriptions and tags.
    enum class DropSource
    {
        fits,   // a preset file or a listed folder of this bank, not a link
        gone,   // a path inside the bank with nothing at it
        foreign // anything else: never moved nor starred
    };

    void connectFileOperations();
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    DropSource checkDropSource (const juce::String& path, bool isFolder, juce::File& source) const;
    void dropOnCategory (const juce::String& description, int row);
    void dropOnFavourites (const juce::File& file);
    void movePreset (const juce::String& path, int folderIndex);
    void moveFolder (const juce::String& path, int folderIndex);
    static bool isDefaultPresetFile (const juce::File& file);
    /** The folder's path joined with a plain name (no separators, never "." or ".."); empty otherwise. */
    static juce::File childPath (const juce::File& folder, const juce::String& name);
    /** The loaded preset's path after a folder moved, or empty when it was not inside from. */
    static juce::File pathAfterFolderMove (const juce::String& path, const juce::File& from, const juce::File& to);
    /** Set around the re-read after a move whose stars could not follow, so they stay listed. */
    bool holdStarPrune = false;
    void rereadKeepingStars (bool keepStars);

    /** "Favorites" in favourites mode, else "Search". */
    juce::String viewName() const;
    void onDeleteClicked();
    /** DELETE's question for one preset file, listed or not. */
    void askDeletePreset (const juce::File& file);
    void deletePresetToTrash (const juce::String& path);
    void confirmDeleteFolder (const juce::File& folder);
    void deleteFolderToTrash (const juce::String& path);
    static juce::String folderQuestion (const juce::String& name, int presetCount, int otherCount);

    /** What RENAME saw when it opened; its OK checks the disk against it. */
    struct RenameCapture
    {
        k4748p::ValueRecord record;
        juce::File path;
        juce::String oldName;
        std::int64_t fileTime = 0; // 0 when the attributes were unreadable
    };

    void onRenameClicked();
    /** RENAME for one preset file, listed or not. */
    void openRenameOf (const juce::File& file);
    void renamePreset (const RenameCapture& captured);
    /** The OK of RENAME for the texts typed; false when refused (the panel stays open). */
    bool confirmRename (const RenameCapture& captured,
                        const juce::String& nameText,
                        const juce::String& description,
                        const juce::String& tagsText);
    void openRenameFolder (const juce::File& folder);
    void openNewFolder();
    void commitFolderName();
    /** The OK of NEW FOLDER or RENAME FOLDER for the name typed; false when refused. */
    bool confirmFolderName (const juce::String& nameText);
    bool isOverClickableDetail (juce::Point<int> p) const;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** The store's name rule sentence, first letter capitalised; empty when the name passes. */
    static juce::String nameRuleProblem (const juce::String& name);

    /** What EDIT DESCRIPTION AND TAGS saw of the file when it opened. */
    struct DescriptionCapture
    {
        juce::File file;
        std::int64_t timeAtOpen = 0;
        std::int64_t sizeAtOpen = 0;
    };

    /** A tag menu's rows with the tags behind ids 100 and up, for one file. */
    struct TagMenu
    {
        juce::File file;
        std::vector<InlineMenu::Item> items;
        juce::StringArray tagNames;
    };
    static constexpr int maxTagRows = 12;

    void openEditDescription();
    void openEditDescriptionOf (const juce::File& file);
    void applyDescriptionAndTags (const DescriptionCapture& captured);
    /** The OK of EDIT DESCRIPTION AND TAGS for the texts typed; false when refused. */
    bool confirmDescriptionAndTags (const DescriptionCapture& captured, const juce::String& description, const juce::String& tagsText);
    void toggleTag (const juce::File& file, const juce::String& tag);
    /** (folded tag, count) pairs, most used first, and the text first met for each. */
    void collectBankTags (std::vector<std::pair<juce::String, int>>& counts, juce::StringArray& display) const;
    TagMenu buildTagMenuItems (const juce::File& file) const;
    void handleTagMenuResult (const TagMenu& menu, int id);
    /** After the browser rewrote a file itself: the loaded preset and A/B times follow, the poll is told. */
    void followOwnRewrite (const juce::File& file, std::int64_t timeBefore);

    //==============================================================================
    // Context menus (NVBankBrowserMenus.cpp): pages shown in the editor's own menu.
    /** What a preset menu was opened for; its actions use this, never the list's selection. */
    struct PresetMenuTarget
    {
        juce::File file;   // the row's preset; empty without a row
        juce::File folder; // the shown folder, or the bank root in the views
        bool hasRow = false;
    };

    /** What a folder menu was opened for. */
    struct FolderMenuTarget
    {
        juce::File folder; // empty for the root, the empty area and the views
        bool isFolder = false;
        bool isView = false;
    };

    std::vector<InlineMenu::Item> buildPresetMenuItems (int row) const;
    std::vector<InlineMenu::Item> buildFolderMenuItems (int row) const;
    PresetMenuTarget presetMenuTarget (int row) const;
    FolderMenuTarget folderMenuTarget (int row) const;
    void handlePresetMenuResult (const PresetMenuTarget& target, int id);
    /** Selects the menu's file again when it is listed, else no row. */
    void selectMenuFile (const juce::File& file);
    void handleFolderMenuResult (const FolderMenuTarget& target, int id);
    /** The delete row of a folder's menu, counted as the folder's question counts. */
    static juce::String folderDeleteRowText (const juce::File& folder);

    /** The editor holding the browser, or null. */
    PluginEditor* findEditor() const;
    /** False (and the callback never called) without an editor among the parents. */
    bool showMenuForEvent (const juce::MouseEvent& e, std::vector<InlineMenu::Item> items, std::function<void (int)> onSelect);
    bool showMenuAtPoint (juce::Point<int> positionInEditor,
                          std::vector<InlineMenu::Item> items,
                          std::function<void (int)> onSelect);
    /** Where the editor's menu last opened, in editor coordinates; (0, 0) when there is none. */
    juce::Point<int> lastMenuPosition() const;
    void showTagMenu (const juce::File& file, juce::Point<int> positionInEditor);
    /** The tag menu at a point of anchor (null: the editor itself). */
    void showTagMenuOn (const juce::File& file, juce::Component* anchor, juce::Point<int> point);
    /** Opens a folder in the file manager; a preset opens the folder that holds it. */
    void revealInFileManager (const juce::File& target, bool isPresetFile);

    //==============================================================================
    std::function<void (const juce::String& name)> onPresetLoaded;
    std::function<void (const juce::String& name)> onPresetNameChanged;
    std::function<void (const juce::String&)> showMessage;
    std::function<bool (const juce::String&)> fitsHelpLine;

    BrowserLAF lookAndFeel;
    int previousSelectedRow = -1;
    int currentSelectedRow = -1;
    bool selectionByPress = false;
    juce::Time selectionPressTime;
    juce::WeakReference<juce::Component> focusBeforePanel;
    PluginProcessor& processor;
    CatListBox categoryList{"cats"};
    BrowserListBox presetList{"files", this};
    CatModel catModel;
    HoldToMenu presetHold;
    HoldToMenu categoryHold;
    juce::TextButton newFolderButton{"NEW FOLDER"};
    juce::TextButton saveButton{"SAVE"};
    juce::TextButton saveAsButton{"SAVE AS"};
    juce::TextButton renameButton{"RENAME"};
    juce::TextButton deleteButton{"DELETE"};
    juce::TextButton closeButton{"CLOSE"};
    juce::Array<juce::File> folders;
    juce::Array<juce::File> presets;
    int selectedFolder = 0;
    int listMode = 0; // 0 folder, 1 favourites, 2 search
    juce::StringArray favourites;
    bool bankHasContent = false;
    juce::String stepPrevPath;
    juce::String stepNextPath;
    juce::String stepScope;
    std::int64_t folderStamp = 0;
    juce::Array<juce::File> allPresetsCache;
    std::int64_t allPresetsStamp = 0;
    juce::Array<juce::File>* stepListOverride = nullptr;
    juce::String loadedName{"INIT"};
    juce::String selectionDetail;
    juce::String statusText;
    std::uint32_t statusExpiry = 0; // 0 = no status line
    juce::String hoverDetail;
    std::map<juce::String, std::pair<std::int64_t, juce::String>> detailCache; // path: (file time, hover suffix)
    int tickCount = 0;
    std::shared_ptr<BankIndex> bankIndex;
    std::unordered_set<juce::String, BankPathHash> dirtyPaths;
    std::vector<juce::String> dirtyFolderPrefixes;
    int ownWriteGeneration = 0;
    int rereadGeneration = 0;
    int pendingPollGeneration = -1;
    SearchEditor searchBox;
    juce::TextButton tagsButton{"TAGS"};
    GlyphFitLAF glyphFitLaf;
    juce::TextButton starButton{juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85"))};
    juce::Label starLabel;
    bool starFilter = false;
    int searchHitCount = 0;
    SavePanel savePanel;
    std::uint32_t savePanelStatusExpiry = 0;
    SaveScrim saveScrim;
    OutsideCatcher outsideCatcher{*this};
    bool renamePending = false;
    bool editDescriptionPending = false;
    bool newFolderPending = false;
    juce::String renameFolderPath;
    juce::String newFolderParent;
    WarningInlinePanel warningPanel;
    bool folderClickedLast = false;
    int catHighlightRow = -1;
    std::int64_t lastFingerprint = 0;
    FingerprintThread pollThread{this};

private:
    void showCreatedFolder (const juce::File& folder);
    bool confirmRenameFolder (const juce::String& name, const juce::File& selPath);
    void finishRename (const RenameCapture& captured,
                       const k4748p::ValueRecord& record,
                       const juce::File& newPath,
                       std::int64_t oldTime,
                       std::int64_t procTime);

    void buildChildren();
    void connectHooks();
    void connectKeys();
    bool handleWarningKey (const juce::KeyPress& key);
    bool handleSavePanelKey (const juce::KeyPress& key);
    bool handleSearchKey (const juce::KeyPress& key);
    bool handleListKey (const juce::KeyPress& key, juce::Component* origin);
    void moveFocusInPanel (bool forward);
    void connectPanels();
    void registerMouseWatch();
    void onTagsClicked();
    void holdOnList (juce::ListBox& list, juce::ListBoxModel& model, const juce::MouseEvent& e);
    void updateScrim (bool show);
    void layoutTopRow (int m, int W, int rowH);
    void layoutPanels();
    void applyPanelColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NVBankBrowser)
};
