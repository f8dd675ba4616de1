/*
 * Shows one option page at a time beside a column of entries. Clicks and setSelectedStyle both end
 * in show(), which swaps the pages. Only the selected page is a child component, so resized()
 * sizes that one alone, and show() gives another its bounds when its turn comes.
 */
#include "micpages/LightingStyle.h"

#include "micpages/LightingKit.h"

LightingStyle::LightingStyle() = default;

LightingStyle::~LightingStyle()
{
    // The shown page is a child: it goes with its entry, before the list.
    entries.clear();
}

void LightingStyle::addStyle (const juce::String& name, std::unique_ptr<LightingOptionPage> page)
{
    auto entry = std::make_unique<LightingStyleButton> (name, std::move (page));
    auto* raw = entry.get();
    // The raw pointer stays valid when the vector grows, since only the owning pointers move, not
    // the entries.
    entry->onClick = [this, raw] { show (*raw, true); };
    addAndMakeVisible (*entry);
    entries.push_back (std::move (entry));
    resized();
}

void LightingStyle::setSelectedStyle (int index)
{
    if (index >= 0 && index < (int) entries.size())
        show (*entries[(size_t) index], false);
}

int LightingStyle::getSelectedIndex() const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == selected)
            return (int) i;
    return -1;
}

void LightingStyle::show (LightingStyleButton& entry, bool writeMode)
{
    // This also runs when the selected entry is clicked again: its page is taken out, written and
    // refreshed, then put back.
    if (selected != nullptr)
    {
        selected->setSelected (false);
        selected->getPage().setVisible (false);
        removeChildComponent (&selected->getPage());
    }

    selected = &entry;
    entry.setSelected (true);
    auto& page = entry.getPage();
    if (writeMode)
        page.select();
    else
        page.refreshParameters();

    page.setBounds (pageArea);
    addAndMakeVisible (page);
}

void LightingStyle::paint (juce::Graphics& g)
{
    g.setColour (olvex::micpages::lighting::sectionBackground);
    g.fillRect (0, 0, columnWidth, getHeight());
    olvex::micpages::lighting::drawTitle (g, getLookAndFeel(), "Lighting Style", { 10, 10, getWidth() - 10, 20 });
}

void LightingStyle::resized()
{
    // The third entry, for example, sits at y 30 + 66 = 96.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->setBounds (10, 30 + 33 * (int) i, entryWidth, 33);
    // One pixel stays free after the column: at width 700 the page starts at x 201 and is 499
    // wide.
    pageArea = { columnWidth + 1, 0, juce::jmax (0, getWidth() - columnWidth - 1), getHeight() };
    if (selected != nullptr)
        selected->getPage().setBounds (pageArea);
}
