#pragma once

#include "micpages/LightingStyleButton.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

/** The lighting page's list of LED styles: a column of entries at the left and the selected
    entry's option page beside it. A click on an entry (even the selected one) shows its page and
    writes its LED mode; setSelectedStyle shows a page without writing. */
class LightingStyle : public juce::Component
{
public:
    LightingStyle();
    ~LightingStyle() override;

    /** Appends an entry; the list owns it and its page. */
    void addStyle (const juce::String& name, std::unique_ptr<LightingOptionPage> page);

    /** Selects an entry and refreshes its page from the device; nothing is written. Ignored for
        an index past the end. */
    void setSelectedStyle (int index);

    /** -1 while none is selected. */
    int getSelectedIndex() const;
    int getNumStyles() const { return (int) entries.size(); }
    LightingStyleButton& getEntry (int index) { return *entries[(size_t) index]; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int columnWidth = 200;
    /** Entries start 10 px in and end at the column's edge, clear of the option page beside it. */
    static constexpr int entryWidth = columnWidth - 10;

private:
    void show (LightingStyleButton& entry, bool writeMode);

    std::vector<std::unique_ptr<LightingStyleButton>> entries;
    LightingStyleButton* selected = nullptr;
    juce::Rectangle<int> pageArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingStyle)
};
