/*
 * Runs the panel of one device or mixer: a header with name, buttons and optional battery meter,
 * above a list of DeviceProfile rows that stand for the profile files in the device's folder. Rows
 * hand their file work back here as their listener, and the panel reads, upgrades, writes, renames
 * and trashes the files through fileFor. A row can stay unloaded until it is activated,
 * duplicated, snapshotted or found by the timer to have a snapshot; LoadProfileTreeFromFile then
 * fills its tree. Activating a row first saves a modified active one, then passes the tree to the
 * selection listener. Adding a row does not lay it out, so resized or relayoutSidePanel has to
 * follow.
 */
#include "profiles/DeviceProfileComponent.h"

#include "common/HearingTestState.h"
#include "common/SettingsFile.h"
#include "common/UserTrash.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/ParameterWord.h"
#include "profiles/FirstChildByType.h"
#include "profiles/IApplicationCommandRegisterAndRemove.h"
#include "profiles/IProfilePageNavigationListener.h"
#include "profiles/IProfileSelectionUpdateListener.h"
#include "profiles/MicProfileComparison.h"
#include "profiles/ProfileCommandIDXmlManagement.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileIcons.h"
#include "usb/IHeadsetIntParameterAccess.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OlvexToast.h"
#include "ui/CutTextLabel.h"

using namespace olvex;

namespace
{
namespace ids
{
    const juce::Identifier profileSchemaVersion ("profileSchemaVersion");
    const juce::Identifier snapshotMigrated ("snapshotMigrated");
    const juce::Identifier snapshotAvailable ("snapshotAvailable");
    const juce::Identifier snapshot ("Snapshot");
}

namespace colours
{
    const juce::Colour headerBand (0xff1e1d1f);
    const juce::Colour headerText (0xffe4e0eb);
    const juce::Colour iconGrey (0xffa5a2a9);
    const juce::Colour iconOver (0xffe4e0eb);
}

// The filter of the rename editor drops typed or pasted characters that are not listed here, which
// includes accented letters as well as slashes and colons.
const juce::String allowedNameCharacters ("aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ1234567890!@#$%^&-_=+[]{}',. ");
constexpr int maximumNameLength = 64;
constexpr int renameDeviceItem = 1;

// A tree without the property counts as not migrated, which makes LoadProfileTreeFromFile take a
// first snapshot of it.
bool isSnapshotMigrated (const juce::ValueTree& tree)
{
    return tree.getProperty (ids::snapshotMigrated, false);
}

/** The row's tree has a snapshot and every other child matches its copy there. */
bool snapshotInSync (const DeviceProfile& row)
{
    // An unloaded row holds an empty root without a "Snapshot" child, so it reports false here
    // rather than a match.
    const auto tree = row.getProfileTree();
    if (tree == nullptr)
        return false;
    const auto snapshot = tree->getChildWithName (ids::snapshot);
    if (! snapshot.isValid())
        return false;

    // The lookup is built once from the snapshot and then asked by type for the copy of every live
    // child.
    const FirstChildByType saved (snapshot);
    for (const auto& child : *tree)
    {
        // The snapshot holds no copy of itself, so comparing this child would make every profile
        // look out of sync.
        if (child.hasType (ids::snapshot))
            continue;
        const auto copy = saved.find (child.getType());
        // The live child goes first, so extra content that only the copy has is ignored. A child
        // without a copy counts as a difference even when it is empty; the tolerance for empty
        // children applies only further down the tree.
        if (! copy.isValid() || ! valueTreesMatchTolerant (child, copy))
            return false;
    }
    return true;
}

// Gives the folder and file name instead of the full path, escaped so that a name cannot break the
// log line.
juce::String logName (const juce::File& file)
{
    return OlvexLog::escapeForLine (file.getParentDirectory().getFileName() + "/" + file.getFileName());
}
} // namespace

//==============================================================================
DeviceProfileComponent::DeviceProfileComponent (const juce::String& name, const juce::String& serial, HardwareType type,
                                                CustomLookAndFeel* lookAndFeel, IProfileSelectionUpdateListener* listener,
                                                IApplicationCommandRegisterAndRemove* hotkeys, bool buildRows)
    : displayName (name),
      serialNumber (serial),
      hardwareType (type),
      profileSelectionListener (listener),
      treeBuilder (ProfileTreeBuilder::makeHandlerSets()),
      hotkeyManager (hotkeys),
      customLookAndFeel (lookAndFeel)
{
    setName (displayName);
    setLookAndFeel (lookAndFeel);
    // The label and buttons must exist before rows are built, because buildDeviceProfilesFromFiles
    // ends in resized, which uses them without a null check.
    initializeComponents();

    if (buildRows)
        buildDeviceProfilesFromFiles();

    startTimer (checkIntervalMs);
}

// The expanded state is stored while the button that holds it still exists, and the timer stops
// first so that no tick meets a half-emptied list.
DeviceProfileComponent::~DeviceProfileComponent()
{
    stopTimer();
    SettingsFile::set (getExpandedStateKey(), isExpanded() ? "true" : "false");

    for (auto& row : rows)
        removeChildComponent (row.get());
    rows.clear();

    // The children were given the look and feel directly, so resetting the panel's own pointer
    // would not clear theirs; none may keep pointing at it once it is destroyed.
    for (auto* c : { static_cast<juce::Component*> (nameLabel.get()), static_cast<juce::Component*> (expandButton.get()),
                     static_cast<juce::Component*> (addButton.get()) })
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::File DeviceProfileComponent::getDirectoryFile()
{
    // The folder is created on every call, so callers can scan it or write into it at once, even
    // for a device seen for the first time.
    auto folder = ProfileFiles::profilesFolder().getChildFile (ProfileFiles::deviceFolderName (serialNumber));
    folder.createDirectory();
    return folder;
}

juce::String DeviceProfileComponent::getFileExtension (bool withDot)
{
    juce::String extension;
    // The extension ties a file to its hardware type, and scanProfileFiles lists files by it;
    // changing one would hide the existing profiles of that type. With the dot, Mic gives
    // ".olvexMic".
    switch (hardwareType)
    {
        case HardwareType::Mic:       extension = "olvexMic"; break;
        case HardwareType::Mix:       extension = "olvexMix"; break;
        case HardwareType::MixScreen: extension = "olvexMixScreen"; break;
        case HardwareType::Studio:    extension = "olvexStudio"; break;
        case HardwareType::Headset:   extension = "olvexHeadset"; break;
        case HardwareType::Dongle:
        case HardwareType::None:      extension = "olvex"; break;
    }
    return withDot ? "." + extension : extension;
}

// The path follows from the profile name alone: "Gaming" on a Studio device is
// "Gaming.olvexStudio" in the device's folder. Changing a row's name therefore changes the file it
// reads and writes.
juce::File DeviceProfileComponent::fileFor (const juce::String& profileName)
{
    return getDirectoryFile().getChildFile (profileName + getFileExtension (true));
}

bool DeviceProfileComponent::isExpanded() const
{
    // The button's toggle state is the one place where this is kept; without a button the panel
    // counts as collapsed.
    return expandButton != nullptr && expandButton->getToggleState();
}

//==============================================================================
void DeviceProfileComponent::buildAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    // Fills the given tree in place, so the caller's pointer stays the one in use. Dongle and None
    // leave it as it was.
    if (tree == nullptr || ! tree->isValid())
        return;

    switch (hardwareType)
    {
        case HardwareType::Mic:
        case HardwareType::Mix:
        case HardwareType::Studio:
        case HardwareType::Headset:
            ProfileTreeBuilder::saveAllHandlerTrees (treeBuilder.getHandlerSet (hardwareType), tree);
            ProfileTreeBuilder::stampProfileSchemaVersion (tree);
            break;
        case HardwareType::MixScreen:
            treeBuilder.buildMixScreenProfileTree (tree);
            ProfileTreeBuilder::stampProfileSchemaVersion (tree);
            break;
        case HardwareType::Dongle:
        case HardwareType::None:
            break;
    }
}

// Nothing is stamped with a schema version here: LoadProfileTreeFromFile calls this before it
// reads the version, and a stamp would hide that the file is old and needs a backup.
void DeviceProfileComponent::appendToAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    switch (hardwareType)
    {
        case HardwareType::Mic:
        case HardwareType::Studio:    treeBuilder.appendMicrophoneProfileTreeIfNeeded (tree); break;
        case HardwareType::Mix:       treeBuilder.appendMixProfileTree (tree); break;
        case HardwareType::MixScreen: treeBuilder.appendMixScreenProfileTree (tree); break;
        case HardwareType::Headset:   ProfileTreeBuilder::appendMissingHandlerTrees (treeBuilder.getHandlerSet (hardwareType), tree); break;
        case HardwareType::Dongle:
        case HardwareType::None:      break;
    }
}

void DeviceProfileComponent::upgradeAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    if (tree == nullptr || ! tree->isValid())
        return;

    switch (hardwareType)
    {
        case HardwareType::Mic:
        case HardwareType::Studio:
        case HardwareType::Headset:
            ProfileTreeBuilder::upgradeProfileTreeWithHandlers (treeBuilder.getHandlerSet (hardwareType), tree);
            break;
        // A tree read from a file has been through this append once already during loading, so
        // appending has to leave parts that are present alone.
        case HardwareType::Mix:
        case HardwareType::MixScreen:
            appendToAppropriateDeviceProfileTree (tree);
            ProfileTreeBuilder::stampProfileSchemaVersion (tree);
            break;
        case HardwareType::Dongle:
        case HardwareType::None:
            break;
    }
}

//==============================================================================
void DeviceProfileComponent::initializeComponents()
{
    // A second call changes nothing, so the children and their listeners are set up once.
    if (nameLabel != nullptr)
        return;

    nameLabel = std::make_shared<CutTextLabel> (displayName, displayName);
    nameLabel->setTitle (displayName);
    // Clicks do not open the editor, and losing the focus discards the typed text. Editing starts
    // through startDeviceRename.
    nameLabel->setEditable (false, false, true);
    // Clicks on the name fall through to the panel, whose mouseDown opens the header's menu.
    nameLabel->setInterceptsMouseClicks (false, false);
    nameLabel->setJustificationType (juce::Justification::centredLeft);
    nameLabel->setMinimumHorizontalScale (1.0f);
    nameLabel->setColour (juce::Label::textColourId, colours::headerText);
    nameLabel->setLookAndFeel (customLookAndFeel);
    nameLabel->onTextChange = [this] { deviceNameLabelChanged(); };
    addAndMakeVisible (*nameLabel);

    collapsedImage = ProfileIcons::chevronRight (juce::Colours::white);
    expandedImage = ProfileIcons::chevronDown (juce::Colours::white);
    expandButton = std::make_shared<juce::DrawableButton> ("expandCollapse", juce::DrawableButton::ImageFitted);
    // The fifth image is the one for the toggled-on state, so on means expanded and shows the
    // chevron pointing down.
    expandButton->setImages (collapsedImage.get(), nullptr, nullptr, nullptr, expandedImage.get());
    expandButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00ffffff));
    expandButton->setClickingTogglesState (true);
    expandButton->setTooltip (juce::translate ("Expand/Collapse Profile list"));
    // Any stored text other than "false" expands the list, including none at all on the first run.
    // The state is restored without a notification and before the listener is added, so it does
    // not set off a relayout.
    expandButton->setToggleState (SettingsFile::getString (getExpandedStateKey()) != "false", juce::dontSendNotification);
    expandButton->setLookAndFeel (customLookAndFeel);
    expandButton->addListener (this);
    addAndMakeVisible (*expandButton);

    // The button makes its own copies of the drawables, so these may end with the method.
    const auto addNormal = ProfileIcons::plusInCircle (colours::iconGrey);
    const auto addOver = ProfileIcons::plusInCircle (colours::iconOver);
    addButton = std::make_shared<juce::DrawableButton> ("addNewProfile", juce::DrawableButton::ImageFitted);
    addButton->setImages (addNormal.get(), addOver.get());
    addButton->setClickingTogglesState (false);
    addButton->setTooltip (juce::translate ("Add a new profile"));
    addButton->setLookAndFeel (customLookAndFeel);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    deviceIcon = ProfileIcons::deviceIcon (hardwareType, colours::iconGrey);

    // The existence of the meter is what the rest of the panel tests: it adds a band of one row's
    // height to the header and switches on the battery query in timerCallback.
    if (hardwareType == HardwareType::Headset)
    {
        batteryMeter = std::make_unique<HeadsetBatteryMeter>();
        batteryMeter->setStyle (HeadsetBatteryMeter::Style::Compact);
        addAndMakeVisible (*batteryMeter);
    }
}

// The header is cut from both ends inwards. With width 300, headerHeight 40 and rowHeight 24, the
// expand button's slot takes 40 on the left and the add button's 40 on the right, leaving 220; the
// icon takes 32 of it, the gap 4 and the name the remaining 184, from x = 76.
void DeviceProfileComponent::resized()
{
    const int w = getWidth(), height = getHeight();
    const int headerH = headerHeight, rowH = rowHeight;

    const int h = juce::jmin (height, headerH); // the name's row
    const int s = juce::jmin (w, headerH);
    expandButton->setBounds (1, 1, juce::jmax (0, s - 2), juce::jmax (0, h - 2));

    // This is the width still free between the two buttons. Each later piece is limited to what is
    // left, so a narrow panel gives pieces of zero width and not negative ones.
    int f = w - s;
    const int a = juce::jmin (f, headerH);
    const int b = (int) (0.75 * headerH);
    // The button is three quarters of the header height, centred in its slot: 30 in a slot of 40
    // leaves 5 on either side.
    addButton->setBounds (w - a + (a - b) / 2, (h - b) / 2, b, b);
    f -= a;

    if (batteryMeter != nullptr)
    {
        // The meter sits in a band under the name, so the name has the whole row: two headsets
        // (cable and dongle) differ only at the end of their names.
        const int m = juce::jmin (f, (int) (2.3 * rowH));
        // The band is what the header has below the name's row, so it shrinks to zero when the
        // panel is too low to show it.
        const int bandH = juce::jmax (0, juce::jmin (height, headerBandHeight()) - h);
        batteryMeter->setBounds (s + f - m - juce::jmin (f - m, (int) (0.04 * headerH)), h, m, bandH);
    }

    const int i = juce::jmin (f, (int) (0.8 * headerH));
    iconBounds = { s, 0, i, h };
    const int g = juce::jmin (f - i, (int) (0.1 * headerH));
    nameLabel->setBounds (s + i + g, 0, f - i - g, h);

    if (customLookAndFeel != nullptr && customLookAndFeel->extraBoldFont != nullptr)
    {
        auto font = *customLookAndFeel->extraBoldFont;
        font.setHeight (1.2f * (float) rowH);
        // The label is touched only when the font really differs, so a resize at the same row
        // height leaves it alone.
        if (nameLabel->getFont() != font)
            nameLabel->setFont (font);
    }

    const int x0 = rowIndent();
    const int top = juce::jmin (height, headerBandHeight());
    // Rows take their height from what remains, so the last ones are cut off at the panel's
    // bottom. With 60 left and rows of 24 they get 24, 24, 12 and then 0.
    int y = top, remaining = height - top;
    const bool expanded = isExpanded();
    for (auto& row : rows)
    {
        const int rowHeightHere = juce::jmin (remaining, heightOf (*row, w));
        // The line height goes in before the bounds, because setBounds can run the row's own
        // resized at once.
        row->setLineHeight (rowH);
        row->setBounds (x0, y, w - x0, rowHeightHere);
        // A collapsed list keeps its rows and their bounds and only hides them, so loaded trees
        // and the active row survive collapsing.
        row->setVisible (expanded);
        y += rowHeightHere;
        remaining -= rowHeightHere;
    }
}

int DeviceProfileComponent::headerBandHeight() const noexcept
{
    return headerHeight + (batteryMeter != nullptr ? rowHeight : 0);
}

int DeviceProfileComponent::rowIndent() const noexcept { return (int) (0.4 * headerHeight); }

// The indent comes off before the row is asked: at width 300 with an indent of 16 it measures its
// name against 284, and two lines at a rowHeight of 24 give 48. A width no larger than the indent
// leaves nothing to measure and counts as one line.
int DeviceProfileComponent::heightOf (const DeviceProfile& row, int width) const
{
    // A long name (a mixer profile copied from a device carries the device's name) reads whole
    // on two lines rather than cut.
    return width > rowIndent() ? rowHeight * row.linesAt (width - rowIndent(), rowHeight) : rowHeight;
}

// The width must be the one the panel is then given, or wrapped names will not fit the height
// returned. With headerHeight 40, rowHeight 24 and no meter, a collapsed panel needs 40 + 6 = 46;
// expanded with rows of one, one and two lines it needs 40 + 16 + 96 = 152.
int DeviceProfileComponent::getComponentHeight (int width) const
{
    if (! isExpanded())
        return headerBandHeight() + rowHeight / 4;
    int height = headerBandHeight() + (2 * rowHeight) / 3;
    for (const auto& row : rows)
        height += heightOf (*row, width);
    return height;
}

void DeviceProfileComponent::paint (juce::Graphics& g)
{
    g.setColour (colours::headerBand);
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), headerBandHeight()));

    // The icon's area is set by resized and is empty until then. The icon may shrink to fit it but
    // is never drawn larger than its own size.
    if (iconBounds.getWidth() > 0 && iconBounds.getHeight() > 0 && deviceIcon != nullptr)
        deviceIcon->drawWithin (g, iconBounds.reduced (3).toFloat(),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void DeviceProfileComponent::relayoutSidePanel()
{
    // The side panel that stacks the panels: content, viewport holder, viewport, side panel.
    juce::Component* c = this;
    // The walk counts exactly four parents, so a change in how the side panel nests its content
    // has to change this number. A panel that is not nested that deep ends at null and nothing is
    // laid out.
    for (int level = 0; level < 4 && c != nullptr; ++level)
        c = c->getParentComponent();
    if (c != nullptr)
        c->resized();
}

juce::String DeviceProfileComponent::getTooltip()
{
    // The name takes no clicks, so the header answers for it.
    const auto position = getMouseXYRelative();
    return nameLabel != nullptr && nameLabel->getBounds().contains (position) ? nameLabel->getTooltip() : juce::String();
}

void DeviceProfileComponent::buttonClicked (juce::Button* button)
{
    if (button == expandButton.get())
    {
        // The button has already flipped its toggle state when this is called, so resized sees the
        // new state and shows or hides the rows accordingly.
        resized();
        relayoutSidePanel();
    }
    else if (button == addButton.get())
    {
        // The new row has no bounds yet; the relayout that follows makes room for it and places
        // it.
        createNewProfile();
        relayoutSidePanel();
    }
}

//==============================================================================
void DeviceProfileComponent::mouseDown (const juce::MouseEvent& e)
{
    // The menu belongs to the header band of a device panel; right-clicks further down or on a
    // mixer panel are left alone.
    if (! isDevicePanel() || ! e.mods.isPopupMenu() || e.y >= headerBandHeight())
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (customLookAndFeel);
    menu.addItem (renameDeviceItem, juce::translate ("Rename Device"));
    // The menu answers later, when the panel may already be gone; the safe pointer then reads as
    // null.
    juce::Component::SafePointer<DeviceProfileComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe] (int result) {
        if (safe != nullptr && result == renameDeviceItem)
            safe->startDeviceRename();
    });
}

void DeviceProfileComponent::startDeviceRename()
{
    // The editor is a child of the label and would get no mouse clicks while the label lets them
    // through. deviceNameLabelChanged switches them off again.
    nameLabel->setInterceptsMouseClicks (true, true);
    nameLabel->showEditor();
    // The flag true hands the filter to the editor, which deletes it.
    if (auto* editor = nameLabel->getCurrentTextEditor())
        editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maximumNameLength, allowedNameCharacters), true);
}

void DeviceProfileComponent::deviceNameLabelChanged()
{
    nameLabel->setInterceptsMouseClicks (false, false);
    const auto text = nameLabel->getText();

    // An emptied name puts the old one back without a notification, so the listener hears of real
    // changes only.
    if (text.isEmpty() || text == displayName)
    {
        nameLabel->setText (displayName, juce::dontSendNotification);
        return;
    }

    // The new name is kept before the listener is told, so a selection notice sent in response
    // already carries it.
    displayName = text;
    if (profileSelectionListener != nullptr)
        profileSelectionListener->deviceHeaderRenamed (serialNumber, hardwareType, text);
}

void DeviceProfileComponent::setDeviceNameLabelText (const juce::String& name)
{
    // Without a notification deviceNameLabelChanged does not run, so a name set from outside is
    // not reported back as a rename.
    nameLabel->setText (name, juce::dontSendNotification);
}

//==============================================================================
std::vector<juce::File> DeviceProfileComponent::scanProfileFiles()
{
    // The scan does not go into subfolders, which keeps the copies in the backup folder out of the
    // list. Hidden files are skipped as well.
    const ProfileFileFilter filter (getFileExtension (false));
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (getDirectoryFile(), false, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (filter.isFileSuitable (entry.getFile()))
            files.push_back (entry.getFile());

    // Numbers in names are compared by value, so "Profile 2" comes before "Profile 10".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return files;
}

// Makes a row without showing it: the caller fills its tree or mark and then hands it to addRow.
// The panel serves as both its listener and the source of the next command target.
std::shared_ptr<DeviceProfile> DeviceProfileComponent::makeRow (const juce::String& profileName)
{
    const auto id = ProfileCommandIDXmlManagement::getCommandIDForProfile (serialNumber, profileName);
    auto row = std::make_shared<DeviceProfile> (profileName, customLookAndFeel, hardwareType, this, this, id, displayName);
    if (registersRowCommandsNow() && hotkeyManager != nullptr)
        hotkeyManager->RegisterAllCommandsForTarget (row.get());
    return row;
}

// The row gets no bounds here, which lets a caller add several and lay them out once.
void DeviceProfileComponent::addRow (std::shared_ptr<DeviceProfile> row)
{
    addAndMakeVisible (*row);
    rows.push_back (std::move (row));
}

void DeviceProfileComponent::buildDeviceProfilesFromFiles()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& row : rows)
    {
        // The hotkey manager was given the bare pointer, so the commands are withdrawn while the
        // row still exists.
        if (registersRowCommandsNow() && hotkeyManager != nullptr)
            hotkeyManager->RemoveAllCommandsForTarget (row.get(), false);
        removeChildComponent (row.get());
    }
    rows.clear();

    const auto files = scanProfileFiles();
    // An empty folder gets a default profile, which is written and made active, so the panel does
    // not end up without a row.
    if (files.empty())
    {
        createDefaultProfile();
        resized();
        return;
    }

    for (const auto& file : files)
        addRow (makeRowForFile (file));

    resized();
}

std::shared_ptr<DeviceProfile> DeviceProfileComponent::makeRowForFile (const juce::File& file)
{
    auto row = makeRow (file.getFileNameWithoutExtension());

    // A current profile is only looked at until it is needed: its opening tag says enough.
    const auto opening = ProfileFiles::readOpeningTag (file);
    // A file is current when it is marked as migrated and, on a device panel, its schema version
    // is at least the present one. Mixer panels do not look at the version. A missing attribute
    // reads as an empty text and so as not current, and an unreadable opening tag leads to the
    // full load too.
    const bool current = opening != nullptr
                         && (bool) juce::var (opening->getStringAttribute (ids::snapshotMigrated))
                         && (! isDevicePanel()
                             || (opening->hasAttribute (ids::profileSchemaVersion)
                                 && opening->getStringAttribute (ids::profileSchemaVersion).getIntValue()
                                        >= ProfileTreeBuilder::currentSchemaVersion));
    if (current)
    {
        // The mark stands in for the unread tree. If it is set, the next timerCallback loads the
        // row to compare it with its snapshot.
        row->setHasSnapshotMark ((bool) juce::var (opening->getStringAttribute (ids::snapshotAvailable)));
    }
    else
    {
        // The full load may back up, upgrade and rewrite the file, so building the list can change
        // files on disk.
        LoadProfileTreeFromFile (row.get());
        row->setHasSnapshotMark (row->getHasSnapshot());
    }

    row->repaint();
    return row;
}

// The reference stays valid when the list grows, because the list holds pointers to the rows; it
// ends with the row itself. The caller still has to lay the panel out.
DeviceProfile& DeviceProfileComponent::addRowForWrittenFile (const juce::String& profileName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The caller's file stays as written until the row is opened: no upgrade, backup or snapshot yet.
    auto row = makeRow (profileName);
    const auto opening = ProfileFiles::readOpeningTag (fileFor (profileName));
    row->setHasSnapshotMark (opening != nullptr && (bool) juce::var (opening->getStringAttribute (ids::snapshotAvailable)));
    auto& added = *row;
    addRow (std::move (row));
    return added;
}

void DeviceProfileComponent::keepUnreadableFileAside (const juce::File& file, xml::Problem problem)
{
    const auto copy = xml::keepCopyAside (file, getDirectoryFile().getChildFile (ProfileFiles::preUpdateBackupFolderName));
    OlvexLog::write ("profiles", "profile " + logName (file) + " " + xml::describe (problem) + "; "
                                     + (copy == juce::File() ? juce::String ("no copy could be kept")
                                                             : "kept as " + logName (copy))
                                     + "; replaced by a default profile");

    // The log entry is written in any case, while the message needs a panel on screen; during
    // construction there is none.
    if (isShowing())
        OlvexToast::show (getTopLevelComponent(),
                          juce::translate ("Profile \"NAME\" could not be read. A copy was kept in \"Pre-Update Backup\".")
                              .replace ("NAME", file.getFileNameWithoutExtension()),
                          OlvexToast::centred, 4000, true);
}

// True means the file may be rewritten: there is nothing on disk to lose, or a backup exists. The
// backup has the file's own name, so the first one kept stays through later upgrades.
bool DeviceProfileComponent::backUpBeforeUpgrade (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    const auto folder = getDirectoryFile().getChildFile (ProfileFiles::preUpdateBackupFolderName);
    folder.createDirectory();
    const auto backup = folder.getChildFile (file.getFileName());
    if (backup.exists() || xml::copyWhole (file, backup))   // an earlier backup is never overwritten
        return true;

    OlvexLog::write ("profiles", "profile " + logName (file) + " not upgraded on disk: no backup of it could be kept");
    return false;
}

// Fills the row from its file, or with default content if that fails, then upgrades it, starts
// listening and takes a first snapshot if none was ever migrated. The row need not be in the list
// yet. Callers must fetch its tree again afterwards, because a successful read replaces it.
void DeviceProfileComponent::LoadProfileTreeFromFile (DeviceProfile* row)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto file = fileFor (row->getProfileName());
    auto read = ProfileFiles::read (file);
    bool keptAside = false;

    if (read.tree != nullptr)
    {
        appendToAppropriateDeviceProfileTree (read.tree);
        row->setProfileTree (read.tree);
    }
    else
    {
        // A missing or empty file has no content worth a copy, so it turns into a default profile
        // without a message.
        if (read.problem != xml::Problem::missing && read.problem != xml::Problem::empty)
        {
            keepUnreadableFileAside (file, read.problem);
            keptAside = true;
        }
        // The default content goes into the tree the row already holds, so that pointer stays
        // valid.
        buildAppropriateDeviceProfileTree (row->getProfileTree());
    }

    auto tree = row->getProfileTree();
    // The version counts on device panels only. A mixer tree can still enter the block below
    // through its missing migration mark.
    const bool needsUpgrade = isDevicePanel()
                              && wordFromVar (tree->getProperty (ids::profileSchemaVersion)) < ProfileTreeBuilder::currentSchemaVersion;

    bool mayRewrite = true;
    if (needsUpgrade || ! isSnapshotMigrated (*tree))
    {
        // Without a whole backup the old file stays as it is; the upgrade holds in memory.
        mayRewrite = keptAside || backUpBeforeUpgrade (file);
        upgradeAppropriateDeviceProfileTree (tree);
        // The file is written at most once per load. A migrated tree is saved here; one without
        // the mark waits for its snapshot below, so that the upgrade and the snapshot reach the
        // disk together.
        if (isSnapshotMigrated (*tree) && mayRewrite)
            saveProfile (row);
    }

    // Listening starts after the upgrade, so filling in missing parts does not look like an edit
    // by the user.
    row->startListeningToTree();
    row->setLoaded (true);

    if (! isSnapshotMigrated (*tree))
    {
        row->saveSnapshotTree();
        if (mayRewrite)
            saveProfile (row);
    }
}

void DeviceProfileComponent::saveProfile (DeviceProfile* row)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A hearing test changes the device for its own purpose; the unsaved mark stays for later.
    if (hearingTest::testActive.load())
        return;

    // The mark is cleared only when the write succeeded. After a failure the row still counts as
    // modified, and profileMadeActive tries again when another row takes over.
    if (const auto tree = row->getProfileTree(); tree != nullptr && ProfileFiles::write (*tree, fileFor (row->getProfileName())))
        row->clearModified();
    row->repaint();
}

//==============================================================================
void DeviceProfileComponent::createProfileNamed (const juce::String& profileName)
{
    auto row = makeRow (profileName);

    // A file of that name is a profile already: load it rather than write a default over it.
    if (fileFor (profileName).existsAsFile())
    {
        LoadProfileTreeFromFile (row.get());
    }
    else
    {
        buildAppropriateDeviceProfileTree (row->getProfileTree());
        // The mark tells later loads that this is no old file, so a new profile starts without a
        // snapshot and does not get one by being opened.
        row->getProfileTree()->setProperty (ids::snapshotMigrated, true, nullptr);
        saveProfile (row.get());
        row->setLoaded (true);
    }

    // The bare pointer is taken first because the move leaves row empty; the list keeps the object
    // alive.
    auto* added = row.get();
    addRow (std::move (row));
    // The row is loaded and in the list by now, as profileMadeActive walks the list and would load
    // an unloaded row from disk.
    added->setActive (true);
    // A row loaded from an existing file already began listening in LoadProfileTreeFromFile, so
    // this call has to bear being repeated.
    added->startListeningToTree();
}

void DeviceProfileComponent::createNewProfile()
{
    const juce::String base ("New Profile");
    auto name = base;
    // The first free name wins: "New Profile", then "New Profile 1", "New Profile 2". A number
    // freed by a deletion is used again.
    for (int n = 1; fileFor (name).exists(); ++n)
        name = base + " " + juce::String (n);
    createProfileNamed (name);
}

void DeviceProfileComponent::createDefaultProfile()
{
    createProfileNamed ("Default Profile");
}

void DeviceProfileComponent::duplicateProfile (DeviceProfile* source)
{
    // An unloaded row holds only an empty root; the copy must have the profile's content.
    if (! source->isLoaded())
        LoadProfileTreeFromFile (source);

    juce::String name;
    for (int n = 1;; ++n)
    {
        // The number is appended to the full name, so a copy of "Gaming" is "Gaming (1)" and a
        // copy of that is "Gaming (1) (1)".
        name = source->getProfileName() + " (" + juce::String (n) + ")";
        if (! fileFor (name).existsAsFile())
            break;
    }

    auto row = makeRow (name);
    // The copy is deep and includes the snapshot and the marks; a shared tree would let edits of
    // one profile show up in the other.
    row->setProfileTree (std::make_shared<juce::ValueTree> (source->getProfileTree()->createCopy()));
    row->setLoaded (true);
    saveProfile (row.get());
    auto* added = row.get();
    addRow (std::move (row));
    relayoutSidePanel();
    added->startListeningToTree();
}

void DeviceProfileComponent::renameProfile (DeviceProfile* row)
{
    const auto oldName = row->getProfileName();
    const auto newName = row->getPendingNewName();
    const auto from = fileFor (oldName);
    const auto to = fileFor (newName);

    // Never over another profile's file; a name of only spaces or starting with a dot would make
    // a file that the folder scan cannot list.
    const bool acceptable = newName.trim().isNotEmpty() && ! newName.startsWithChar ('.') && ! to.exists();
    // A row without a file is renamed in memory alone. If the name is refused or the move fails,
    // setting the old name again also replaces the typed text in the row.
    if (! acceptable || (from.existsAsFile() && ! from.moveFileTo (to)))
    {
        row->setProfileName (oldName);
        return;
    }

    // The command mapping follows only after the file has moved, so a failed rename leaves the
    // profile's hotkeys with the old name.
    ProfileCommandIDXmlManagement::renameProfile (serialNumber, oldName, newName);
    row->setProfileName (newName);

    if (hotkeyManager != nullptr)
    {
        // The commands are registered afresh after the row has its new name, so what the row
        // reports about them is asked for again.
        hotkeyManager->RemoveAllCommandsForTarget (row, false);
        if (registersRowCommandsNow())
            hotkeyManager->RegisterAllCommandsForTarget (row);
    }
}

void DeviceProfileComponent::deleteProfile (DeviceProfile* row)
{
    if (const auto file = fileFor (row->getProfileName()); file.existsAsFile())
        moveToUserTrash (file);

    // The commands go before the row does, since the manager works with its bare pointer.
    if (hotkeyManager != nullptr)
        hotkeyManager->RemoveAllCommandsForTarget (row, true);

    const auto it = std::find_if (rows.begin(), rows.end(), [row] (auto& r) { return r.get() == row; });
    if (it != rows.end())
    {
        // The row is usually the caller (its button or menu): it goes from the panel now and is
        // destroyed once the current message is done.
        auto doomed = std::move (*it);
        rows.erase (it);
        removeChildComponent (doomed.get());
        juce::MessageManager::callAsync ([doomed = std::move (doomed)] {});
    }

    // The files decide and not the rows, so this has to come after the file was moved away. The
    // last profile is replaced by a default one.
    if (scanProfileFiles().empty())
        createDefaultProfile();

    relayoutSidePanel();
}

//==============================================================================
void DeviceProfileComponent::profileMadeActive (DeviceProfile* row)
{
    for (auto& other : rows)
    {
        if (other.get() == row)
            continue;
        // The active state is read before it is cleared below. Saving now keeps edits that were
        // still waiting for the row's delayed save.
        if (other->isActive() && other->isModified())
            saveProfile (other.get());
        other->setActive (false);
        other->repaint();
    }

    if (row->isActive())
    {
        // Loading comes before the notice, and the tree is fetched after it, because loading may
        // replace the row's tree and the listener would otherwise get the empty one.
        if (! row->isLoaded())
            LoadProfileTreeFromFile (row);
        notifyProfileSelectionChanged (serialNumber, row->getProfileName(), displayName, row->getProfileTree());
    }
    else
    {
        // An empty profile name with no tree tells the listener that this device has no active
        // profile any more.
        notifyProfileSelectionChanged (serialNumber, {}, displayName, nullptr);
    }
}

void DeviceProfileComponent::notifyProfileSelectionChanged (const juce::String& serial, const juce::String& profileName,
                                                            const juce::String& name, std::shared_ptr<juce::ValueTree> tree)
{
    if (profileSelectionListener != nullptr)
        profileSelectionListener->updateProfileSelection (serial, profileName, name, std::move (tree), hardwareType);
}

void DeviceProfileComponent::profileHoveredOver (DeviceProfile* row)
{
    for (auto& other : rows)
        if (other.get() != row)
            other->clearHover();
}

void DeviceProfileComponent::profileSelectedByUserClick (DeviceProfile*)
{
    if (pageNavigationListener != nullptr)
        pageNavigationListener->requestPageNavigationForProfileClick (serialNumber, hardwareType);
}

void DeviceProfileComponent::notifyReloadFromSnapshot (DeviceProfile* row)
{
    // The listener follows the active profile, so restoring an inactive row changes nothing it has
    // to hear about.
    if (row->isActive())
        notifyProfileSelectionChanged (serialNumber, row->getProfileName(), displayName, row->getProfileTree());
}

void DeviceProfileComponent::notifyTakeSnapshot (DeviceProfile* row)
{
    // An unloaded row would give a snapshot of an empty root, and the save would then overwrite
    // the profile's content with it.
    if (! row->isLoaded())
        LoadProfileTreeFromFile (row);
    row->saveSnapshotTree();
    saveProfile (row);
}

// Chains the rows for command lookup: null gives the first row, each row the one after it, and the
// last row or an unknown target gives null, which ends the search.
juce::ApplicationCommandTarget* DeviceProfileComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    if (current == nullptr)
        return rows.empty() ? nullptr : rows.front().get();

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == current)
            return i + 1 < rows.size() ? rows[i + 1].get() : nullptr;
    return nullptr;
}

void DeviceProfileComponent::timerCallback()
{
    if (batteryMeter != nullptr)
    {
        int level = 0;
        bool charging = false;
        // Level and charging state are used only when the query succeeds; otherwise the meter is
        // cleared so that it does not go on showing an old reading.
        if (headsetAccess != nullptr && headsetAccess->getHeadsetBatteryState (serialNumber, level, charging))
            batteryMeter->setBatteryState (level, charging);
        else
            batteryMeter->clearBatteryState();
    }

    for (auto& row : rows)
    {
        // A row with a snapshot needs its full tree for the comparison, so this loads it even if
        // it was never opened. Rows without a snapshot stay unloaded.
        if (row->getHasSnapshot() && ! row->isLoaded())
            LoadProfileTreeFromFile (row.get());

        const bool inSync = snapshotInSync (*row);
        // The row is repainted only when the result changes, so the regular check costs no drawing
        // while nothing happens.
        if (inSync != row->isSnapshotInSync())
        {
            row->setSnapshotInSync (inSync);
            row->repaint();
        }
    }
}
