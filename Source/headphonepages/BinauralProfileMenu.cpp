/*
 * Draws the list of profile rows and turns mouse events into callbacks. Painting places rows with
 * the same margin and row height that rowAt() uses to map a y back to a row, so the two must
 * change together. A left click reports its row directly, while a context-menu choice arrives
 * later through contextMenuChosen() and reports a file name. The check mark does not move after a
 * click, since selectedRow is set only at construction.
 */
#include "headphonepages/BinauralProfileMenu.h"

#include "headphonepages/HeadphonePanelKit.h"

namespace colours = olvex::headphonepages::colours;

namespace
{
/** A check mark as tall as the font's capitals, centred in the box: our typefaces have no glyph
    for one. */
void paintCheckMark (juce::Graphics& g, juce::Rectangle<float> box, float fontHeight)
{
    // The size is capped by the box too, so the tick stays inside a narrow column.
    const auto s = juce::jmin (fontHeight * 0.7f, box.getWidth(), box.getHeight());
    if (s <= 0.0f)
        return;
    const auto c = box.getCentre();
    juce::Path tick;
    tick.startNewSubPath (c.x - 0.45f * s, c.y + 0.05f * s);
    tick.lineTo (c.x - 0.12f * s, c.y + 0.38f * s);
    tick.lineTo (c.x + 0.45f * s, c.y - 0.4f * s);
    g.strokePath (tick, juce::PathStrokeType (juce::jmax (1.5f, 0.14f * s), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

BinauralProfileMenu::BinauralProfileMenu (juce::StringArray names, juce::StringArray files, int selected)
    : displayNames (std::move (names)), fileNames (std::move (files)), selectedRow (selected)
{
    // Three rows give 3 * 22 + 2 * 4 = 74 pixels.
    setSize (width, displayNames.size() * rowHeight + 2 * margin);
}

BinauralProfileMenu::~BinauralProfileMenu()
{
    // Weak references are cleared first, so a context menu still open finds no list, even while
    // onClosed runs.
    masterReference.clear();
    if (onClosed)
        onClosed();
}

int BinauralProfileMenu::rowAt (int y) const
{
    // Tested before dividing, because integer division rounds towards zero: y = 1 would give -3 /
    // 22 = 0 and hit the first row.
    if (y < margin)
        return -1;
    const auto row = (y - margin) / rowHeight;
    return row < displayNames.size() ? row : -1;
}

void BinauralProfileMenu::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (colours::frame);
    // At a width of 180 the check column is 18 wide and the text runs from 26 to 172, leaving 8
    // pixels on the right.
    const auto check = w >= 26 ? 18 : w - 8;
    // Read once before the loop: setFont below changes the context's font, so reading it per row
    // would make each name a point taller than the last.
    const auto font = g.getCurrentFont();
    for (int i = 0; i < displayNames.size(); ++i)
    {
        const auto y = margin + rowHeight * i;
        if (i == hoverRow)
        {
            g.setColour (juce::Colour (0x4023bcba));
            g.fillRect (margin, y, w - 2 * margin, rowHeight);
        }
        if (i == selectedRow)
        {
            g.setColour (colours::accent);
            paintCheckMark (g, juce::Rectangle<int> (margin, y, check, rowHeight).toFloat(), font.getHeight());
        }
        g.setColour (colours::caption);
        g.setFont (font.withHeight (font.getHeight() + 1.0f));
        g.drawText (displayNames[i], check + 8, y, juce::jmax (w - check - 16, 0), rowHeight, juce::Justification::centredLeft, true);
    }
}

void BinauralProfileMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void BinauralProfileMenu::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void BinauralProfileMenu::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);
    if (row < 0)
        return;

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // Row 0 is "None", which has no file to view, rename or delete.
        if (row < 1)
            return;
        juce::PopupMenu menu;
        menu.addItem (viewItem, "View");
        menu.addItem (renameItem, "Rename");
        menu.addItem (deleteItem, "Delete");
        // The list (and with it the box that owns it) may be gone when the menu answers.
        juce::WeakReference<BinauralProfileMenu> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }),
                            [self, row] (int result) {
                                if (auto* list = self.get())
                                    list->contextMenuChosen (row, result);
                            });
        return;
    }

    closeBox();
    if (onRowClicked)
        onRowClicked (row);
}

void BinauralProfileMenu::contextMenuChosen (int row, int result)
{
    // A result of 0 means the menu was dismissed without a choice.
    if (result == 0 || row < 1 || row >= fileNames.size())
        return;
    // Copies: closing the box deletes this list later, not while this runs.
    const auto name = fileNames[row];
    // An unknown id leaves the callback empty, so the box closes and nothing else happens.
    const auto callback = result == viewItem ? onViewResults : result == renameItem ? onRename
                                                           : result == deleteItem   ? onDelete
                                                                                    : nullptr;
    closeBox();
    if (callback)
        callback (name);
}

void BinauralProfileMenu::closeBox()
{
    if (parentBox != nullptr)
        parentBox->dismiss();
}
