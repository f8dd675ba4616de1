#pragma once

#include <JuceHeader.h>
#include <functional>

/** The hearing-profile picker's list, shown in a call-out box below its combo: "None" and one row
    per profile, a check mark on the selected row, a highlight under the mouse. A click picks a
    row; a right-click (or control-click) on a profile row offers View, Rename and Delete. Either
    closes the box first. Message thread. */
class BinauralProfileMenu : public juce::Component
{
public:
    static constexpr int rowHeight = 22;
    static constexpr int margin = 4;
    static constexpr int width = 180;

    /** Context-menu item ids. */
    enum MenuItem
    {
        viewItem = 1,
        deleteItem = 2,
        renameItem = 3
    };

    /** Rows: display names and file names in step ("None" has an empty file name). */
    BinauralProfileMenu (juce::StringArray displayNames, juce::StringArray fileNames, int selectedRow);
    ~BinauralProfileMenu() override;

    /** The row at a y in the list, or -1 for none. */
    int rowAt (int y) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The box showing the list, closed before a choice is passed on (may stay null). */
    void setParentBox (juce::CallOutBox* box) { parentBox = box; }

    std::function<void (int row)> onRowClicked;
    std::function<void (const juce::String& fileName)> onViewResults;
    std::function<void (const juce::String& fileName)> onRename;
    std::function<void (const juce::String& fileName)> onDelete;
    std::function<void()> onClosed;

    int getSelectedRow() const noexcept { return selectedRow; }
    int getHoverRow() const noexcept { return hoverRow; }
    const juce::StringArray& getDisplayNames() const noexcept { return displayNames; }

    /** Runs a context-menu result for a row as the menu's callback does (tests). */
    void contextMenuChosen (int row, int result);

private:
    void closeBox();

    juce::StringArray displayNames;
    juce::StringArray fileNames;
    int selectedRow = 0;
    int hoverRow = -1;
    juce::Component::SafePointer<juce::CallOutBox> parentBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BinauralProfileMenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProfileMenu)
};
