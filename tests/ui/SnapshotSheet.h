#pragma once

#include "support/ComponentImages.h"

#include <JuceHeader.h>
#include <functional>
#include <vector>

namespace olvex::test
{

/** Lays components out in captioned cells on one PNG, so a person can check a whole page of
    controls and their states at a glance. Cells flow left to right and wrap; a section starts a
    new row with a heading. Each cell is rendered headless at the size given.

        SnapshotSheet sheet ("Mixer page");
        sheet.section ("Faders");
        sheet.add ("muted", fader, 60, 200);
        sheet.save ("mixer_sheet");
*/
class SnapshotSheet
{
public:
    explicit SnapshotSheet (juce::String sheetTitle, int sheetWidth = 1400,
                            juce::Colour sheetBackground = juce::Colour (0xff272629))
        : title (std::move (sheetTitle)), width (sheetWidth), background (sheetBackground)
    {
    }

    void section (const juce::String& heading) { cells.push_back ({ heading, {}, true }); }

    /** Renders the component now (its current state) at w x h, over `backdrop` when that is not
        transparent (for controls meant for a light panel, say). */
    void add (const juce::String& caption, juce::Component& component, int w, int h,
              juce::Colour backdrop = juce::Colours::transparentBlack)
    {
        auto image = renderComponent (component, w, h);
        if (! backdrop.isTransparent())
        {
            juce::Image backed (juce::Image::ARGB, w, h, true);
            juce::Graphics g (backed);
            g.fillAll (backdrop);
            g.drawImageAt (image, 0, 0);
            image = backed;
        }
        cells.push_back ({ caption, image, false });
    }

    /** A cell painted by a function, for drawing calls that have no component of their own. */
    void addPainted (const juce::String& caption, int w, int h, std::function<void (juce::Graphics&)> paint)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            paint (g);
        }
        cells.push_back ({ caption, image, false });
    }

    juce::Image render() const
    {
        const auto layout = place();
        juce::Image sheet (juce::Image::ARGB, width, layout.height, true);
        juce::Graphics g (sheet);
        g.fillAll (background);

        g.setColour (juce::Colour (0xffdcdcdc));
        g.setFont (22.0f);
        g.drawText (title, margin, 8, width - 2 * margin, 28, juce::Justification::centredLeft);

        for (size_t i = 0; i < cells.size(); ++i)
        {
            const auto& cell = cells[i];
            const auto r = layout.bounds[i];

            if (cell.isSection)
            {
                g.setColour (juce::Colour (0xff23bcba));
                g.setFont (16.0f);
                g.drawText (cell.caption, r, juce::Justification::bottomLeft);
                g.fillRect (r.getX(), r.getBottom() + 2, width - 2 * margin, 1);
                continue;
            }

            // A slightly lighter well shows the extent of the cell.
            g.setColour (juce::Colour (0xff323035));
            g.fillRect (r.getX() - 2, r.getY() - 2, cell.image.getWidth() + 4, cell.image.getHeight() + 4);
            g.drawImageAt (cell.image, r.getX(), r.getY());

            g.setColour (juce::Colour (0xffa5a2a9));
            g.setFont (12.0f);
            g.drawFittedText (cell.caption, r.getX() - 2, r.getY() + cell.image.getHeight() + 4,
                              juce::jmax (cell.image.getWidth() + 4, 80), captionHeight, juce::Justification::topLeft, 2);
        }
        return sheet;
    }

    juce::File save (const juce::String& name) const { return saveSnapshot (render(), name); }

private:
    struct Cell
    {
        juce::String caption;
        juce::Image image;
        bool isSection;
    };

    struct Layout
    {
        std::vector<juce::Rectangle<int>> bounds;
        int height;
    };

    Layout place() const
    {
        Layout layout;
        int x = margin, y = 48, rowHeight = 0;
        for (const auto& cell : cells)
        {
            if (cell.isSection)
            {
                if (rowHeight > 0)
                    y += rowHeight + gap;
                layout.bounds.push_back ({ margin, y, width - 2 * margin, 20 });
                y += 20 + 10;
                x = margin;
                rowHeight = 0;
                continue;
            }

            const auto w = juce::jmax (cell.image.getWidth(), 80);
            if (x > margin && x + w > width - margin)
            {
                x = margin;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            layout.bounds.push_back ({ x, y, cell.image.getWidth(), cell.image.getHeight() });
            x += w + gap;
            rowHeight = juce::jmax (rowHeight, cell.image.getHeight() + captionHeight + 6);
        }
        layout.height = y + rowHeight + margin;
        return layout;
    }

    static constexpr int margin = 20, gap = 18, captionHeight = 30;
    juce::String title;
    int width;
    juce::Colour background;
    std::vector<Cell> cells;
};

} // namespace olvex::test
