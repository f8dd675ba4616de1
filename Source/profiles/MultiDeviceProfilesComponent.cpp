/*
 * Shows a scrolling stack of profile panels, one for each connected Mic, Studio, Headset or Mix
 * and one for the mixer, and remembers across runs which profile was active on each. The name maps
 * drive the list: departed serials lose their panel and new ones get one, after their old mixer
 * data has been moved into mixer profiles. Last loaded profiles are applied once the first
 * hardware check is complete; a device arriving later gets its own at once. Panels report
 * selections back here, which passes them to the listeners and, for devices, rewrites the saved
 * list.
 */
#include "profiles/MultiDeviceProfilesComponent.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"
#include "profiles/DeviceProfileComponent.h"
#include "profiles/HeadsetNameHandler.h"
#include "profiles/MicStudioNameHandler.h"
#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MixNameHandler.h"
#include "profiles/MixerProfileComponent.h"
#include "profiles/ProfileFiles.h"
#include "ui/CustomLookAndFeel.h"

using namespace olvex;

namespace
{
namespace ids
{
    // Tag and attribute names found in files already on disk; a changed one would no longer match
    // them.
    const juce::Identifier root ("lastLoadedProfiles");
    const juce::Identifier device ("Device");
    const juce::Identifier serial ("SerialNumber");
    const juce::Identifier profile ("lastLoadedProfile");
    // A String rather than an Identifier because it is compared ignoring case.
    const juce::String mixerProfile ("MixerProfile");
    const juce::Identifier mixerTree ("mixerTree");
    const juce::Identifier dspData ("DSPData");
}

namespace colours
{
    const juce::Colour background (0xff272629);
    const juce::Colour headerBand (0xff1e1d1f);
    const juce::Colour frame (0xff0e0e11);
    const juce::Colour scrollThumb (0xff54515a);
}

// These texts double as file names, so changing one cuts the link to files already written under
// it.
const juce::String onDeviceName ("On Device");
const juce::String onDevicePreUpdateName ("On Device (Pre-Update)");
const juce::String backupsFolderName ("Profile Backups");

// Adding 0.5 before the cast rounds to the nearest pixel. A width of 200 gives 23.08 + 0.5, cut to
// 23; from a width of 239 on, the limit of 28 applies.
int headerHeightFor (int width)
{
    return (int) juce::jmin (28.0, width / 8.666667 + 0.5);
}

// Returns an empty string when no row is active, which the save takes as "leave the stored entry
// alone".
juce::String activeProfileName (const DeviceProfileComponent& panel)
{
    for (const auto& row : panel.getRows())
        if (row->isActive())
            return row->getProfileName();
    return {};
}

// Reading and saving both go through this, so they agree on the element even when its case differs
// or there are several.
juce::XmlElement* firstMixerProfileChild (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::mixerProfile))
            return child;
    return nullptr;
}
} // namespace

//==============================================================================
MultiDeviceProfilesComponent::MultiDeviceProfilesComponent (CustomLookAndFeel* lookAndFeel,
                                                            IApplicationCommandRegisterAndRemove* commands)
    : customLookAndFeel (lookAndFeel), commandRegister (commands)
{
    setComponentID ("MultiDeviceProfilesComponent");

    headerLabel.setName ("profilesLabel");
    headerLabel.setText ("LIVE PROFILES", juce::dontSendNotification);
    headerLabel.setEditable (false, false, false);
    // Clicks on the title pass through to what lies beneath.
    headerLabel.setInterceptsMouseClicks (false, false);
    headerLabel.setJustificationType (juce::Justification::centredLeft);
    // A scale of 1 stops the label from squeezing its text to fit a narrow panel.
    headerLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (headerLabel);

    viewport.setName ("Profiles Scroll");
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colours::scrollThumb);
    content.setName ("ScrollContainer");
    // Passing false leaves ownership here: content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    // Made once and kept until the destructor, which is why the code below uses mixerPanel without
    // a null check.
    mixerPanel = std::make_shared<MixerProfileComponent> (customLookAndFeel, this, commandRegister);
    content.addAndMakeVisible (*mixerPanel);
}

MultiDeviceProfilesComponent::~MultiDeviceProfilesComponent()
{
    // The panels are detached before they are released, and released while this object, which they
    // hold as their selection listener, still exists.
    content.removeAllChildren();
    devicePanels.clear();
    mixerPanel.reset();
}

void MultiDeviceProfilesComponent::setNameHandlers (std::shared_ptr<MicrophoneNameHandler> mic,
                                                    std::shared_ptr<MicStudioNameHandler> studio,
                                                    std::shared_ptr<HeadsetNameHandler> headset,
                                                    std::shared_ptr<MixNameHandler> mix)
{
    micNameHandler = std::move (mic);
    studioNameHandler = std::move (studio);
    headsetNameHandler = std::move (headset);
    mixNameHandler = std::move (mix);
}

void MultiDeviceProfilesComponent::setHeadsetAccess (IHeadsetIntParameterAccess* access)
{
    // Kept as well as passed on, since DeviceAdded gives it to Headset panels made later.
    headsetAccess = access;
    for (auto& panel : devicePanels)
        if (panel->getHardwareType() == HardwareType::Headset)
            panel->setHeadsetAccess (access);
}

//==============================================================================
void MultiDeviceProfilesComponent::setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& m) { updateDeviceList (m, HardwareType::Mic); }
void MultiDeviceProfilesComponent::setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& m) { updateDeviceList (m, HardwareType::Studio); }
void MultiDeviceProfilesComponent::setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& m) { updateDeviceList (m, HardwareType::Headset); }

void MultiDeviceProfilesComponent::setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& m)
{
    updateDeviceList (m, HardwareType::Mix);
    // Tried after the list is up to date, because the updated device may have got its panel only
    // in this very report.
    if (pendingFirmwareUpdatedSerial.isNotEmpty())
        reloadProfileOfFirmwareUpdatedDevice();
}

// Compares the map with the panels of one type. With Mic panels A and B and a map holding B and C,
// A is removed, B stays as it is and C is added.
void MultiDeviceProfilesComponent::updateDeviceList (const SerialNumberToNameMap& serialToName, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::String> departed;
    for (const auto& panel : devicePanels)
        if (panel->getHardwareType() == type && serialToName.count (panel->getSerialNumber()) == 0)
            departed.push_back (panel->getSerialNumber());
    // Removal waits until the search is over because DeviceRemoved erases from devicePanels, which
    // would invalidate the loop above.
    for (const auto& serial : departed)
        DeviceRemoved (serial);

    for (const auto& [serial, name] : serialToName)
        if (! showHiddenPanel (serial, type))
            DeviceAdded (serial, name, type);
}

// Returns true whenever the serial has a panel of this type, visible or not, so false tells the
// caller to create one.
bool MultiDeviceProfilesComponent::showHiddenPanel (const juce::String& serial, HardwareType type)
{
    for (auto& panel : devicePanels)
    {
        if (panel->getHardwareType() != type || panel->getSerialNumber() != serial)
            continue;
        // Only a panel that was hidden gets its last profile activated again; for one already on
        // show a repeated report changes nothing.
        if (! panel->isVisible())
        {
            panel->setVisible (true);
            panel->makeLastLoadedProfileActive (getLastLoadedProfileForSN (serial));
            resized();
        }
        return true;
    }
    return false;
}

void MultiDeviceProfilesComponent::setNewMixScreenSerialNumberAndName (const juce::String& serial, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::String> departed;
    for (const auto& panel : devicePanels)
        if (panel->getHardwareType() == HardwareType::MixScreen && panel->getSerialNumber() != serial)
            departed.push_back (panel->getSerialNumber());
    // Gathered first and removed here, as in updateDeviceList, so the list is not changed while it
    // is being walked.
    for (const auto& s : departed)
        DeviceRemoved (s);

    // A Mix Screen keeps no panel, so each report runs its arrival again.
    if (serial.isNotEmpty() && ! showHiddenPanel (serial, HardwareType::MixScreen))
        DeviceAdded (serial, name, HardwareType::MixScreen);

    if (pendingFirmwareUpdatedSerial.isNotEmpty())
        reloadProfileOfFirmwareUpdatedDevice();
}

// Changes the label alone. Storing the name is the work of the name handlers.
void MultiDeviceProfilesComponent::renamePanels (const juce::String& serial, HardwareType type, const juce::String& newName)
{
    for (auto& panel : devicePanels)
        if (panel->getHardwareType() == type && panel->getSerialNumber() == serial)
            panel->setDeviceNameLabelText (newName);
}

void MultiDeviceProfilesComponent::MicNameChangedActionCallback (const juce::String& s, const juce::String& n) { renamePanels (s, HardwareType::Mic, n); }
void MultiDeviceProfilesComponent::MicStudioNameChangedActionCallback (const juce::String& s, const juce::String& n) { renamePanels (s, HardwareType::Studio, n); }
void MultiDeviceProfilesComponent::HeadsetNameChangedActionCallback (const juce::String& s, const juce::String& n) { renamePanels (s, HardwareType::Headset, n); }
void MultiDeviceProfilesComponent::MixNameChangedActionCallback (const juce::String& s, const juce::String& n) { renamePanels (s, HardwareType::Mix, n); }
void MultiDeviceProfilesComponent::MixScreenNameChangedActionCallback (const juce::String& s, const juce::String& n) { renamePanels (s, HardwareType::MixScreen, n); }

//==============================================================================
void MultiDeviceProfilesComponent::DeviceAdded (const juce::String& serial, const juce::String& displayName, HardwareType type)
{
    // A serial that already has a panel is left alone whatever its type, so a repeated arrival
    // cannot produce a second one.
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& panel : devicePanels)
        if (panel->getSerialNumber() == serial)
            return;

    auto panel = std::make_shared<DeviceProfileComponent> (displayName, serial, type, customLookAndFeel, this, commandRegister, true);
    panel->setPageNavigationListener (pageNavigationListener);
    if (type == HardwareType::Headset)
        panel->setHeadsetAccess (headsetAccess);

    // A Mix keeps the mixer data inside its own profiles and skips this step. For the others the
    // order matters: recoverOnDeviceProfile looks for the backups that migrateMixerData makes.
    // Both run before a profile is applied further down, so an applied tree has already been
    // through the split.
    if (type != HardwareType::Mix)
    {
        migrateMixerData (*panel);
        relayoutMixerPanelParent();
        recoverOnDeviceProfile (*panel);
    }

    if (type == HardwareType::MixScreen)
    {
        // For a Mix Screen the new panel served to reach its profile files and is not added to the
        // list. The mixer panel's last profile is made active instead, unless the first hardware
        // check, which does that itself, is still to come.
        if (firstHardwareCheckDone)
            mixerPanel->makeLastLoadedProfileActive (getLastLoadedMixerProfile());
        return;
    }

    content.addAndMakeVisible (*panel);
    devicePanels.push_back (panel);
    // Before the first check the profile is left to firstHardwareCheckComplete, which goes through
    // all panels.
    if (firstHardwareCheckDone)
        applyLastLoadedProfile (*panel);
    resized();
}

// Looks for a visible panel only; a hidden one stays in the list, where showHiddenPanel can find
// it again.
void MultiDeviceProfilesComponent::DeviceRemoved (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto it = std::find_if (devicePanels.begin(), devicePanels.end(),
                                  [&] (const auto& panel) { return panel->getSerialNumber() == serial && panel->isVisible(); });
    if (it == devicePanels.end())
        return;

    // Comes before the erase, which may destroy the panel and ends the use of the iterator.
    content.removeChildComponent (it->get());
    devicePanels.erase (it);
    resized();
}

// An empty lastLoaded, meaning nothing was saved for this serial, is passed on like any other
// name.
void MultiDeviceProfilesComponent::applyLastLoadedProfile (DeviceProfileComponent& panel)
{
    const auto lastLoaded = getLastLoadedProfileForSN (panel.getSerialNumber());
    // Studio, Mic and Headset panels also need the access to their hardware, while the remaining
    // types go by the saved name alone.
    switch (panel.getHardwareType())
    {
        case HardwareType::Studio:
            panel.buildStudioOnDeviceProfile (studioAccess, lastLoaded);
            break;
        case HardwareType::Mic:
            // The access and the comparison object have to be in place before the match is tried.
            panel.setMicUSBAccessAndBuildComparisonClass (micAccess);
            panel.makeMicProfileActiveIfMatching (lastLoaded);
            break;
        case HardwareType::Headset:
            panel.buildHeadsetOnDeviceProfile (headsetAccess, lastLoaded);
            break;
        case HardwareType::Mix:
        case HardwareType::MixScreen:
        case HardwareType::Dongle:
        case HardwareType::None:
            panel.makeLastLoadedProfileActive (lastLoaded);
            break;
    }
}

void MultiDeviceProfilesComponent::firstHardwareCheckComplete()
{
    JUCE_ASSERT_MESSAGE_THREAD
    firstHardwareCheckDone = true;
    mixerPanel->makeLastLoadedProfileActive (getLastLoadedMixerProfile());

    // A device added during the loop is missing from this copy, but DeviceAdded applies its
    // profile itself because the flag is already set.
    const auto panels = devicePanels;   // applying a profile may reach back into the list
    for (const auto& panel : panels)
        applyLastLoadedProfile (*panel);
}

// Without a panel for the pending serial nothing happens and the serial stays set, so the next Mix
// or Mix Screen report tries again.
void MultiDeviceProfilesComponent::reloadProfileOfFirmwareUpdatedDevice()
{
    // The list that drops the updating device comes first: the reload waits for its return.
    const auto lastLoaded = getLastLoadedProfileForSN (pendingFirmwareUpdatedSerial);
    for (auto& panel : devicePanels)
        if (panel->getSerialNumber() == pendingFirmwareUpdatedSerial)
        {
            // Cleared before the profile is applied, so a report arriving meanwhile does not start
            // a second reload. The saved name was looked up earlier because that needs the serial.
            pendingFirmwareUpdatedSerial.clear();
            panel->makeLastLoadedProfileActive (lastLoaded);
            return;
        }
}

//==============================================================================
juce::File MultiDeviceProfilesComponent::backupFolderFor (const juce::String& serial) const
{
    // The path is the mixer panel's folder, then "Profile Backups", then one folder per serial.
    // Migration writes there and recovery reads there, so both must use this method.
    return mixerPanel->getDirectoryFile().getChildFile (backupsFolderName).getChildFile (ProfileFiles::pathSafeName (serial));
}

void MultiDeviceProfilesComponent::relayoutMixerPanelParent()
{
    if (auto* parent = mixerPanel->getParentComponent())
        parent->resized();
}

// Moves the "mixerTree" part of each device profile into a mixer profile of its own. The mixer
// file is written first, then the backup, and the device file is rewritten last, so a failed step
// leaves the mixer data in at least one file. A profile that fails a step is skipped and the
// others go on.
void MultiDeviceProfilesComponent::migrateMixerData (DeviceProfileComponent& panel)
{
    // A copy of the row list, so the loop does not depend on the panel's own list staying
    // unchanged.
    const auto rows = panel.getRows();
    for (const auto& row : rows)
    {
        const auto deviceFile = panel.getDirectoryFile().getChildFile (row->getProfileName() + panel.getFileExtension (true));
        const auto read = ProfileFiles::read (deviceFile);
        if (read.tree == nullptr)
            continue;

        auto mixerChild = read.tree->getChildWithName (ids::mixerTree);
        // Profiles already split end here, which makes it harmless to run this at every arrival.
        if (! mixerChild.isValid())
            continue;

        // The device name comes from the names file or the user: it names a file, not a path.
        const auto mixerName = ProfileFiles::pathSafeName (row->getProfileName() + " (" + panel.getDisplayName() + ")");
        // A row "Live" of a device shown as "Desk" asks for the name "Live (Desk)", so equally
        // named profiles of differently named devices stay apart. A file already there is not
        // overwritten.
        const auto target = mixerPanel->getDirectoryFile().getChildFile (mixerName + mixerPanel->getFileExtension (true));
        if (target.existsAsFile())
            continue;   // tried again at the next arrival

        juce::ValueTree mixerProfile (ids::dspData);
        // A ValueTree node can have only one parent. Adding a copy keeps the device tree whole
        // until its backup is secured.
        mixerProfile.appendChild (mixerChild.createCopy(), nullptr);
        if (! ProfileFiles::write (mixerProfile, target))
            continue;
        // The row takes its name from the file as written, so the two match even if pathSafeName
        // changed a character.
        mixerPanel->addRowForWrittenFile (target.getFileNameWithoutExtension());

        // A backup already present is kept and counts as the backup; a new copy is made only when
        // there is none. A folder that could not be created shows up as a failed copy.
        const auto backups = backupFolderFor (panel.getSerialNumber());
        backups.createDirectory();
        // The device profile gives up its mixer data only with a whole backup of it kept.
        if (const auto backup = backups.getChildFile (deviceFile.getFileName()); ! backup.exists() && ! xml::copyWhole (deviceFile, backup))
            continue;

        read.tree->removeChild (mixerChild, nullptr);
        if (! ProfileFiles::write (*read.tree, deviceFile))
            continue;   // the mixer data stays in the device profile as well

        // A row already holding the old tree must not write the mixer data back.
        if (auto tree = row->getProfileTree(); tree != nullptr)
            if (auto stale = tree->getChildWithName (ids::mixerTree); stale.isValid())
                tree->removeChild (stale, nullptr);
    }
}

// Brings back the backed-up "On Device" profile as an ordinary profile named "On Device
// (Pre-Update)". The backup is deleted only after the new file has been written, so a failure on
// the way can be retried at the next arrival.
void MultiDeviceProfilesComponent::recoverOnDeviceProfile (DeviceProfileComponent& panel)
{
    const auto backups = mixerPanel->getDirectoryFile().getChildFile (backupsFolderName);
    const auto serialFolder = backupFolderFor (panel.getSerialNumber());
    const auto preUpdate = panel.getDirectoryFile().getChildFile (onDevicePreUpdateName + panel.getFileExtension (true));
    // An existing pre-update file means the recovery was done before, and it is not overwritten.
    if (! backups.isDirectory() || ! serialFolder.isDirectory() || preUpdate.existsAsFile())
        return;

    // migrateMixerData names a backup after the device file, so the copy of the "On Device" row is
    // found under this name.
    const auto backup = serialFolder.getChildFile (onDeviceName + panel.getFileExtension (true));
    if (! backup.existsAsFile())
    {
        backup.deleteFile();   // an empty folder of that name goes too; one that holds anything stays
        relayoutMixerPanelParent();
        return;
    }

    const auto read = ProfileFiles::read (backup);
    if (read.tree == nullptr)
        return;   // left in place

    // The mixer part is left out because it now has a mixer profile of its own; keeping it would
    // make the next migration split this file again.
    if (auto mixerChild = read.tree->getChildWithName (ids::mixerTree); mixerChild.isValid())
        read.tree->removeChild (mixerChild, nullptr);
    if (! ProfileFiles::write (*read.tree, preUpdate))
        return;

    const auto& rows = panel.getRows();
    // A row of that name can remain although its file was missing; it is used again instead of
    // being doubled.
    if (std::none_of (rows.begin(), rows.end(), [] (const auto& row) { return row->getProfileName() == onDevicePreUpdateName; }))
        panel.addRowForWrittenFile (onDevicePreUpdateName);

    backup.deleteFile();
    relayoutMixerPanelParent();
}

//==============================================================================
juce::File MultiDeviceProfilesComponent::getLastLoadedProfilesFile()
{
    // The user's Library folder maps to the user application data folder here.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("OLVEX")
        .getChildFile ("lastLoaded.profiles");
}

std::unique_ptr<juce::XmlElement> MultiDeviceProfilesComponent::readLastLoadedList() const
{
    // Rewritten at the next save: an unreadable list is kept aside first.
    return ProfileFiles::readListKeepingDamagedAside (getLastLoadedProfilesFile());
}

// The first entry with the serial wins. A missing list, an unknown serial and an entry without a
// profile all give an empty string.
juce::String MultiDeviceProfilesComponent::getLastLoadedProfileForSN (const juce::String& serial) const
{
    if (const auto root = readLastLoadedList())
        for (const auto* child : root->getChildIterator())
            if (child->getStringAttribute (ids::serial) == serial)
                return child->getStringAttribute (ids::profile);
    return {};
}

juce::String MultiDeviceProfilesComponent::getLastLoadedMixerProfile() const
{
    if (const auto root = readLastLoadedList())
        if (const auto* child = firstMixerProfileChild (*root))
            return child->getStringAttribute (ids::profile);
    return {};
}

// Returns null when no mixer row has its tree loaded, so callers have to check. An active row that
// is not loaded yet does not count in the first pass.
std::shared_ptr<juce::ValueTree> MultiDeviceProfilesComponent::getLoadedMixerProfile() const
{
    // The active row first: once the user switched back to a later row, the first loaded one is
    // a profile no longer in use.
    const auto& rows = mixerPanel->getRows();
    for (const auto& row : rows)
        if (row->isActive() && row->isLoaded())
            return row->getProfileTree();
    for (const auto& row : rows)
        if (row->isLoaded())
            return row->getProfileTree();
    return nullptr;
}

void MultiDeviceProfilesComponent::setMixerPanelVisible (bool visible)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixerPanel->isVisible() == visible)
        return;
    // The change of visibility also reaches MixerProfileComponent::visibilityChanged, which
    // registers or removes the hotkey commands of the mixer rows.
    mixerPanel->setVisible (visible);
    resized();
}

void MultiDeviceProfilesComponent::savePendingProfileChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A row saves 2 s after its last change; at quit that wait would lose the change.
    const auto saveModifiedRows = [] (DeviceProfileComponent& panel) {
        // Untouched rows are skipped, so quitting does not rewrite every profile file. Hidden
        // panels are covered too, since visibility is not asked.
        for (const auto& row : panel.getRows())
            if (row->isModified())
                panel.saveProfile (row.get());
    };
    for (const auto& panel : devicePanels)
        saveModifiedRows (*panel);
    saveModifiedRows (*mixerPanel);
}

// Merges into the list on disk instead of starting afresh: devices not connected now keep their
// entries, and so does a panel without an active profile. Starting from an empty list would forget
// every absent device.
void MultiDeviceProfilesComponent::saveCurrentlyLoadedProfileList()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto root = readLastLoadedList();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (ids::root);

    for (const auto& panel : devicePanels)
    {
        const auto name = activeProfileName (*panel);
        if (name.isEmpty())
            continue;

        // An existing entry is updated in place. A second one for the same serial would never be
        // read, because the lookup stops at the first.
        juce::XmlElement* entry = nullptr;
        for (auto* child : root->getChildIterator())
            if (child->getStringAttribute (ids::serial) == panel->getSerialNumber())
            {
                entry = child;
                break;
            }
        if (entry == nullptr)
            entry = root->createNewChildElement (ids::device);
        entry->setAttribute (ids::serial, panel->getSerialNumber());
        entry->setAttribute (ids::profile, name);
    }

    if (const auto name = activeProfileName (*mixerPanel); name.isNotEmpty())
    {
        auto* entry = firstMixerProfileChild (*root);
        if (entry == nullptr)
            entry = root->createNewChildElement (ids::mixerProfile);
        entry->setAttribute (ids::profile, name);
    }

    const auto file = getLastLoadedProfilesFile();
    // On a first run the folder may not exist yet, and the write needs it.
    file.getParentDirectory().createDirectory();
    if (! xml::writeAtomically (*root, file))
        OlvexLog::write ("profiles", "the last loaded profiles were not saved; the next start may open others");
}

//==============================================================================
void MultiDeviceProfilesComponent::updateProfileSelection (const juce::String& serial, const juce::String& profileName,
                                                           const juce::String& displayName, std::shared_ptr<juce::ValueTree> profile,
                                                           HardwareType type)
{
    for (auto* l : deviceProfileListeners)
        l->updateProfileSelection (serial, profileName, displayName, profile, type);
    // The save reads the rows' active flags, not profileName, so a row has to be marked active
    // before it reports here. A selection without a name is passed to the listeners but does not
    // touch the saved list.
    if (profileName.isNotEmpty())
        saveCurrentlyLoadedProfileList();
}

// Saves nothing itself; the active mixer row enters the list the next time
// saveCurrentlyLoadedProfileList runs.
void MultiDeviceProfilesComponent::updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile)
{
    for (auto* l : mixerProfileListeners)
        l->updateMixerProfileSelection (profile);
}

void MultiDeviceProfilesComponent::deviceHeaderRenamed (const juce::String& serial, HardwareType type, const juce::String& newName)
{
    // The name handler stores the new name and tells its rename listeners; the callbacks above are
    // what relabels a panel. Until setNameHandlers has supplied a handler, a rename of that type
    // is dropped.
    switch (type)
    {
        case HardwareType::Mic:     if (micNameHandler != nullptr) micNameHandler->sendMicNameChangeAction (serial, newName); break;
        case HardwareType::Studio:  if (studioNameHandler != nullptr) studioNameHandler->sendMicStudioNameChangeAction (serial, newName); break;
        case HardwareType::Headset: if (headsetNameHandler != nullptr) headsetNameHandler->sendHeadsetNameChangeAction (serial, newName); break;
        case HardwareType::Mix:     if (mixNameHandler != nullptr) mixNameHandler->sendMixNameChangeAction (serial, newName); break;
        case HardwareType::MixScreen:
        case HardwareType::Dongle:
        case HardwareType::None:    break;
    }
}

// Serials without a panel are skipped, and so are names that match no row. A shortcut for A and B
// with only A connected therefore switches A and leaves B alone.
void MultiDeviceProfilesComponent::profileShortcutSelected (std::map<juce::String, juce::String> serialToProfileName)
{
    for (const auto& [serial, profileName] : serialToProfileName)
    {
        const auto it = std::find_if (devicePanels.begin(), devicePanels.end(),
                                      [&s = serial] (const auto& panel) { return panel->getSerialNumber() == s; });
        if (it == devicePanels.end())
            continue;

        // The shared pointer keeps the panel alive even if it is dropped from the list in the
        // meantime.
        const auto panel = *it;   // making a row active may change the list
        for (const auto& row : panel->getRows())
            if (row->getProfileName() == profileName)
                row->setActive (true);
    }
}

// Sends the active profile of the selected device again, so listeners show the device now chosen.
// A serial without a panel sends nothing.
void MultiDeviceProfilesComponent::UIDeviceSelectionChanged (const juce::String& serial, HardwareType)
{
    for (const auto& panel : devicePanels)
        if (panel->getSerialNumber() == serial)
            panel->pushThisDevicesActiveProfile();
}

// Links the panels into one chain: a null start gives the mixer panel's first target, or null
// while that panel is hidden. From a mixer row it goes to the first device panel, and from there
// to the next one in list order. With panels A and B, a row of A leads to B, and a row of B ends
// the chain with null.
juce::ApplicationCommandTarget* MultiDeviceProfilesComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    if (current == nullptr)
        return mixerPanel->isVisible() ? mixerPanel->getNextApplicationCommandTarget (nullptr) : nullptr;

    // A panel is known here by its rows: the target after a panel's rows is the next panel's first.
    const auto owns = [current] (const DeviceProfileComponent& panel) {
        const auto& rows = panel.getRows();
        return std::any_of (rows.begin(), rows.end(), [current] (const auto& row) { return row.get() == current; });
    };

    if (owns (*mixerPanel))
        return devicePanels.empty() ? nullptr : devicePanels.front()->getNextApplicationCommandTarget (nullptr);

    // The condition i + 1 < size leaves out the last panel, which has no successor, and also
    // avoids the wrap-around that size() - 1 would give on an empty list.
    for (size_t i = 0; i + 1 < devicePanels.size(); ++i)
        if (owns (*devicePanels[i]))
            return devicePanels[i + 1]->getNextApplicationCommandTarget (nullptr);
    return nullptr;
}

//==============================================================================
void MultiDeviceProfilesComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (colours::background);
    g.setColour (colours::headerBand);
    // Same formula as headerHeightFor but not cut to whole pixels: at a width of 200 the band is
    // 23.58 high, and the frame line drawn next at y = 23 covers its soft lower edge.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) juce::jmin (28.0, w / 8.666667 + 0.5)));
    g.setColour (colours::frame);
    g.fillRect (0, headerHeightFor (w), w, 1);
    g.fillRect (0, 0, 1, getHeight());
}

void MultiDeviceProfilesComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = headerHeightFor (w);
    // The two limits keep the viewport height from going negative. At width 200 and height 24 the
    // label takes 23, the gap 1 and the viewport 0.
    const int labelHeight = juce::jmin (h, header);
    headerLabel.setBounds (0, 0, w, labelHeight);
    const int gap = juce::jmin (2, h - labelHeight);
    viewport.setBounds (0, labelHeight + gap, w, h - labelHeight - gap);

    // The sizes all follow from the header height. A header of 23 gives text 16, rows 18 and panel
    // headers 27, each cut to whole pixels.
    const int textHeight = (int) (0.7 * header);
    const int rowHeight = textHeight + 2;
    const int panelHeaderHeight = (int) (rowHeight * 1.5);

    if (customLookAndFeel != nullptr && customLookAndFeel->boldFont != nullptr)
    {
        auto font = *customLookAndFeel->boldFont;
        font.setHeight ((float) rowHeight);
        // This layout also runs whenever a panel comes or goes, so an unchanged font is not set
        // again.
        if (headerLabel.getFont() != font)
            headerLabel.setFont (font);
    }

    // Device panels come first in list order and the mixer panel last; hidden panels take no
    // space.
    std::vector<DeviceProfileComponent*> stacked;
    for (auto& panel : devicePanels)
        if (panel->isVisible())
            stacked.push_back (panel.get());
    if (mixerPanel->isVisible())
        stacked.push_back (mixerPanel.get());

    // Panels are measured at the width left beside the scroll bar, because that is the width they
    // get below.
    const int scrollBar = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    const int contentWidth = juce::jmax (0, w - scrollBar);
    int total = 0;
    for (auto* panel : stacked)
    {
        // Row and header heights are set before the panel is asked for its height, so the total
        // reflects the new sizes.
        panel->setHeights (rowHeight, panelHeaderHeight);
        for (const auto& row : panel->getRows())
            row->setTextHeight ((float) textHeight);
        total += panel->getComponentHeight (contentWidth);
    }
    content.setSize (contentWidth, juce::jmax (0, total));

    // Places the panels one below another and never past the end of the content. Heights of 100
    // and 80 give a content of 180, positions 0 and 100, and free space falling from 180 to 80 to
    // 0.
    int y = 0, free = content.getHeight();
    for (auto* panel : stacked)
    {
        const int height = juce::jmin (panel->getComponentHeight (contentWidth), free);
        panel->setBounds (0, y, contentWidth, height);
        panel->resized();   // the heights may change while the size does not
        y += height;
        free -= height;
    }
}
