/*
 * Lays out a grid of route cells and passes the user's clicks on. Headings are labels over the
 * left block, and paint draws the same texts by hand over the right one. A column change goes to
 * the labels and to each row, so heading i and cell i keep standing for the same input. A click
 * travels from a row through routingTableItemClicked to the listener; a column added with a stored
 * cut sends the same call. Layout and painting both take their sizes from Metrics::of, so drawn
 * and placed parts agree.
 */
#include "MixScreenRoutingTable.h"

#include "ColumnOrder.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
using K = olvexMixerKnobTypes;

// Fixed text for a kind, used when no fader supplies a name. A kind without an entry gets an empty
// heading unless getLabelForKnobType treats it separately.
struct Heading
{
    K kind;
    const char* text;
};
// Hardware 2 and the maker's microphone depend on the table; see getLabelForKnobType.
constexpr Heading headings[] = {
    { K::Mic, "Mic Relay" },
    { K::ListeningDevice, "Listening Device" },
    { K::Chat, "Chat" },
    { K::Music, "Music" },
    { K::Game, "Game" },
    { K::Browser, "Browser" },
    { K::System, "System" },
    { K::Aux1, "Aux 1 / Hardware" },
    { K::Aux2, "Aux 2 / Hardware" },
    { K::Hardware, "Hardware" },
    { K::LinkIn1, "Link In" },
    { K::LinkIn2, "Link 2 In" },
    { K::LinkIn3, "Link 3 In" },
    { K::LinkIn4, "Link 4 In" },
};

const juce::Colour background { 0xff272629 };
const juce::Colour headingFill { 0xff1e1d1f };
const juce::Colour outline { 0xff0e0e11 };
const juce::Colour headingText { 0xffe4e0eb };
const juce::Colour connector { 0xff7b797f };
} // namespace

MixScreenRoutingTable::MixScreenRoutingTable (CustomLookAndFeel* lookAndFeel, Listener* toTell, std::shared_ptr<MixerData> model,
                                              HardwareType type)
    : mixerData (std::move (model)), listener (toTell), hardwareType (type), look (lookAndFeel)
{
    if (mixerData != nullptr)
        mixerData->nameChangeListener = this;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        // Output values start at 1 and rows at index 0, so rows[0] serves output 1. getRow and
        // canUnmuteThisItem rely on the same offset.
        const auto output = (mixerRecordingDevice) (k + 1);
        // Without a model the row gets null data: it still reports clicks, but keeps no flag.
        rows[k] = std::make_unique<MixScreenRoutingTableRowComponent> (look, output, this,
                                                                       mixerData != nullptr ? mixerData->routingRows[k] : nullptr, type);
        addAndMakeVisible (*rows[k]);
    }
}

MixScreenRoutingTable::~MixScreenRoutingTable()
{
    // A table made for the same model meanwhile holds the slot now.
    if (mixerData != nullptr && mixerData->nameChangeListener == this)
        mixerData->nameChangeListener = nullptr;
}

//==============================================================================
juce::String MixScreenRoutingTable::getLabelForKnobType (olvexMixerKnobTypes kind) const
{
    if (kind == K::Hardware2)
    {
        // The number is used when a Hardware column is present at the time of the call; otherwise
        // the second input is headed plain "Hardware".
        const bool firstHardware = std::any_of (columns.begin(), columns.end(), [] (auto& column) { return column.first == K::Hardware; });
        return firstHardware ? "Hardware 2" : "Hardware";
    }
    if (kind == K::OlvexMic)
        return hardwareType == HardwareType::Mic ? "OLVEX Mic" : "Studio Mic";
    for (auto& heading : headings)
        if (heading.kind == kind)
            return heading.text;
    return {};
}

juce::String MixScreenRoutingTable::headingFor (olvexMixerKnobTypes kind) const
{
    // A non-empty name on a matching fader wins over the fixed text, except for Mic, which keeps
    // "Mic Relay" whatever its fader is called.
    if (kind != K::Mic && mixerData != nullptr)
        for (auto& fader : mixerData->faders)
            if (fader != nullptr && fader->tolvanKnobType == kind && fader->mixerName.isNotEmpty())
                return fader->mixerName;
    return getLabelForKnobType (kind);
}

juce::Font MixScreenRoutingTable::headingFont (int u) const
{
    const float height = (float) u * 0.5f;
    return look != nullptr && look->extraBoldFont != nullptr ? look->extraBoldFont->withHeight (height) : juce::Font (height);
}

void MixScreenRoutingTable::refreshColumnNames()
{
    for (auto& [kind, label] : columns)
        label->setText (headingFor (kind), juce::dontSendNotification);
}

//==============================================================================
void MixScreenRoutingTable::addColumn (const olvexMixerKnobTypes& kind)
{
    auto label = std::make_shared<juce::Label> ("", headingFor (kind));
    label->setColour (juce::Label::textColourId, headingText);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*label);
    columns.emplace_back (kind, std::move (label));
    // Each row reads its stored flag here and may report a cut to the listener before this method
    // returns.
    for (auto& row : rows)
        row->addColumn (kind);
    // The column count feeds Metrics::of, so one more column can shrink the cells and move the
    // right block.
    resized();
    repaint();
}

void MixScreenRoutingTable::removeColumn (const olvexMixerKnobTypes& kind)
{
    // Erasing the pair drops the table's hold on the label, and a JUCE component leaves its parent
    // when destroyed. An absent kind changes nothing.
    if (auto it = std::find_if (columns.begin(), columns.end(), [&] (auto& column) { return column.first == kind; }); it != columns.end())
        columns.erase (it);
    for (auto& row : rows)
        row->removeColumn (kind);
    resized();
    repaint();
}

void MixScreenRoutingTable::reorderColumns (const std::vector<olvexMixerKnobTypes>& order)
{
    for (auto& row : rows)
        row->reorderColumns (order);
    // Labels and rows go through the same helper with the same order, which keeps heading i above
    // cell i.
    columns = olvex::mixerpages::reorderedColumns (columns, order);
    resized();
    repaint();
}

void MixScreenRoutingTable::resetRoutingTable()
{
    // Cells and headings go, but the rows' stored flags stay, so a column added again comes back
    // with its earlier cut.
    columns.clear();
    for (auto& row : rows)
    {
        row->columns.clear();
        row->repaint();
    }
    resized();
}

bool MixScreenRoutingTable::canUnmuteThisItem (const mixerRecordingDevice& output, const olvexMixerKnobTypes& kind)
{
    // Output 1 gives index 0; output 0 gives -1 and is refused. An absent column also answers
    // false.
    const int index = (int) output - 1;
    if (index < 0 || index >= (int) rows.size())
        return false;
    for (auto& [cellKind, cell] : rows[(size_t) index]->columns)
        if (cellKind == kind)
            return ! cell->getToggleState();
    return false;
}

void MixScreenRoutingTable::routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool cut)
{
    if (listener != nullptr)
        listener->routingTableItemClicked (input, output, cut);
}

//==============================================================================
MixScreenRoutingTable::Metrics MixScreenRoutingTable::Metrics::of (int width, int height, int n)
{
    Metrics m {};
    // The two blocks and their margins take 2n + 4.5 cells of 2.6 s each. With 5 columns at 1000
    // by 200, the width allows 1000 / 37.7 = 26.5 and the height 31.1, so s is 26.5. The floor of
    // 0.5 keeps c at 1 or more while the table has no size.
    m.s = std::max (0.5f, std::min ((float) width / (((float) (2 * n) + 4.5f) * 2.6f), (float) height / 8.5f * 1.3f + 0.5f));
    m.c = (int) (m.s * 2.6f + 0.5f);
    m.u = (int) m.s;
    m.y0 = m.c / 10 + 10;
    m.top = m.c / 10 + m.u + m.y0;
    // 52 is 20 times 2.6: a row divides this width by 20 and arrives at the cell size c. In the
    // example 1379 / 20 rounds to 69, which is also c.
    m.rowWidth = (int) (m.s * 52.0f + 0.5f);
    m.rightBlock = m.c / 2 + (n + 2) * m.c;
    return m;
}

void MixScreenRoutingTable::resized()
{
    const auto m = Metrics::of (getWidth(), getHeight(), (int) columns.size());
    const auto font = headingFont (m.u);
    for (size_t i = 0; i < columns.size(); ++i)
    {
        auto& label = *columns[i].second;
        label.setFont (font);
        // One and a half cells skip the row's margin and name cell, so the heading stands over
        // cell i to within a pixel of rounding.
        label.setBounds (m.c + m.c / 2 + (int) i * m.c, m.y0, m.c, m.u);
    }
    // A row is scaled for rowWidth but covers only its cells, so the left block ends before the
    // right one begins.
    const auto covered = std::min (m.rowWidth, MixScreenRoutingTableRowComponent::usedWidth (m.rowWidth, (int) columns.size()));
    // In the example a row covers 448 pixels: the left block ends at 448, and the right one runs
    // from 517 to 965.
    for (int k = 0; k < 3; ++k)
    {
        for (auto* row : { rows[(size_t) k].get(), rows[(size_t) k + 3].get() })
            row->setLayoutWidth (m.rowWidth);
        rows[(size_t) k]->setBounds (0, m.top + k * m.u, covered, m.u);
        rows[(size_t) k + 3]->setBounds (m.rightBlock, m.top + k * m.u, covered, m.u);
    }
}

void MixScreenRoutingTable::paint (juce::Graphics& g)
{
    const auto m = Metrics::of (getWidth(), getHeight(), (int) columns.size());
    g.fillAll (background);
    g.setFont (headingFont (m.u));
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto x = (int) i * m.c;
        const juce::Rectangle<int> left (m.c + m.c / 2 + x, m.y0, m.c, m.u);
        g.setColour (headingFill);
        g.fillRect (left);
        g.setColour (outline);
        g.drawRect (left, 1);

        // A label can sit in one place, so the right strip repeats its text, shifted by
        // rightBlock.
        const juce::Rectangle<int> right (m.rightBlock + m.c + m.c / 2 + x, m.y0, m.c, m.u);
        g.setColour (headingFill);
        g.fillRect (right);
        g.setColour (outline);
        g.drawRect (right, 1);
        g.setColour (headingText);
        g.drawText (columns[i].second->getText(), right, juce::Justification::centred, true);
    }
}

void MixScreenRoutingTable::paintOverChildren (juce::Graphics& g)
{
    const auto& audience = rows[(size_t) mixerRecordingDevice::AudienceMix - 1];
    if (audience == nullptr || rows[3] == nullptr)
        return;
    const int n = (int) columns.size();
    const auto m = Metrics::of (getWidth(), getHeight(), n);
    // The right edge of the audience row's cells, from which a curve runs to each row of the right
    // block.
    const float x0 = (float) (m.c / 2 + (n + 1) * m.c);
    // The name cell fills the upper four fifths of a row, so 0.4 of the height is its middle.
    const float y0 = (float) audience->getY() + 0.4f * (float) audience->getHeight();
    // The arrow tip stops three pixels before the name cell, which begins a quarter cell into the
    // row.
    const float x1 = (float) (m.rightBlock + m.c / 4 - 3);
    const float midX = (x0 + x1) / 2.0f;
    g.setColour (connector);
    for (size_t k = 3; k < rows.size(); ++k)
    {
        const float y1 = (float) rows[k]->getY() + 0.4f * (float) rows[k]->getHeight();
        juce::Path curve;
        curve.startNewSubPath (x0, y0);
        curve.cubicTo (midX, y0, midX, y1, x1, y1);
        g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path arrow;
        arrow.addTriangle (x1, y1, x1 - 0.245f * m.s, y1 - 0.154f * m.s, x1 - 0.245f * m.s, y1 + 0.154f * m.s);
        g.fillPath (arrow);
    }
}
