/*
 * Implements one row of a profile list: it draws the name, a snapshot indicator and four buttons,
 * and holds the profile's value tree. Mouse, menu, button and command input changes the row's own
 * state or is passed to the listener as a request to save, rename, duplicate or delete. Edits to
 * the tree take another path: once startListeningToTree has been called, a property change starts
 * a timer, and its callback asks the listener to save. A snapshot is a child of the same tree with
 * copies of the root's other children, so it is stored along with the live data.
 */
#include "profiles/DeviceProfile.h"

#include "profiles/FirstChildByType.h"
#include "profiles/ProfileCommandIDXmlManagement.h"
#include "profiles/ProfileIcons.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/CutTextLabel.h"

using namespace olvex;

namespace
{
namespace ids
{
    const juce::Identifier snapshot ("Snapshot");
    const juce::Identifier snapshotAvailable ("snapshotAvailable");
    const juce::Identifier snapshotMigrated ("snapshotMigrated");
}

namespace colours
{
    const juce::Colour nameInactive (0xff74717a);
    const juce::Colour nameActive (0xffe4e0eb);
    const juce::Colour caret (0xffdcdcdc);
    const juce::Colour iconNormal (0xffa5a2a9);
    const juce::Colour iconOver (0xffe4e0eb);
    const juce::Colour synced (0xff23bcba);
    const juce::Colour background (0xff272629);
    const juce::Colour activeFill (0xff383a3d);
    const juce::Colour hoverFill (0xff2d2e31);
}

const juce::String allowedNameCharacters ("aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ1234567890!@#$%^&-_=+[]{}',. ");
constexpr int maximumNameLength = 64;
// 42 steps take the pulse from 1 to 0; at the 16 ms interval used in buttonClicked that is about
// 0.7 seconds.
constexpr float pulseStep = 1.0f / 42.0f;

std::unique_ptr<juce::DrawableButton> makeButton (const juce::String& componentName,
                                                  std::unique_ptr<juce::Drawable> (*icon) (juce::Colour))
{
    auto button = std::make_unique<juce::DrawableButton> (componentName, juce::DrawableButton::ImageFitted);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00ffffff));
    button->setEdgeIndent (0);
    const auto normal = icon (colours::iconNormal);
    const auto over = icon (colours::iconOver);
    // The button makes its own copies of the drawables, so the two local ones may go when this
    // function returns.
    button->setImages (normal.get(), over.get());
    // The button stays in the on state, since clicks do not toggle it, so the transparent
    // backgroundOnColourId set above is the background colour in use.
    button->setToggleState (true, juce::dontSendNotification);
    button->setClickingTogglesState (false);
    return button;
}
} // namespace

//==============================================================================
bool valueTreesMatchTolerant (const juce::ValueTree& first, const juce::ValueTree& second)
{
    // A property counts as a difference only when both trees have it. Children are paired by type,
    // not by position, and those that exist only in `second` are not looked at, so swapping the
    // arguments can change the result.
    if (first.getType() != second.getType())
        return false;

    for (int i = 0; i < first.getNumProperties(); ++i)
    {
        const auto name = first.getPropertyName (i);
        // Values are compared as text, so a number 1 matches the string "1" that a tree read from
        // XML may hold.
        if (second.hasProperty (name) && first.getProperty (name).toString() != second.getProperty (name).toString())
            return false;
    }

    const FirstChildByType secondChildren (second);
    for (const auto& child : first)
    {
        if (const auto match = secondChildren.find (child.getType()); match.isValid())
        {
            if (! valueTreesMatchTolerant (child, match))
                return false;
        }
        else if (child.getNumProperties() > 0 || child.getNumChildren() > 0)
        {
            // `first` has a child with content that `second` lacks. An empty child without a
            // partner is let through.
            return false;
        }
    }
    return true;
}

//==============================================================================
void DeviceProfile::SnapshotPulse::timerCallback()
{
    owner.pulseLevel -= pulseStep;
    if (owner.pulseLevel <= 0.0f)
    {
        owner.pulseLevel = 0.0f;
        stopTimer();
    }
    // Runs after the last step as well, so the row is drawn once more without the pulse.
    owner.repaint();
}

//==============================================================================
DeviceProfile::DeviceProfile (const juce::String& profileName, CustomLookAndFeel* lookAndFeel, HardwareType type,
                              Listener* rowListener, INextApplicationCommandTarget* next, int id,
                              const juce::String& ownerName)
    : name (profileName),
      ownerDisplayName (ownerName),
      profileTree (std::make_shared<juce::ValueTree> (type == HardwareType::Mix || type == HardwareType::MixScreen ? "MixData" : "DSPData")),
      hardwareType (type),
      listener (rowListener),
      nextCommandTarget (next),
      commandId (id),
      snapshotCommandId (id + ProfileCommandIDXmlManagement::snapshotCommandOffset),
      customLookAndFeel (lookAndFeel)
{
    setLookAndFeel (lookAndFeel);

    nameLabel = std::make_shared<CutTextLabel> (name, name);
    nameLabel->setColour (juce::Label::textColourId, colours::nameInactive);
    nameLabel->setColour (juce::CaretComponent::caretColourId, colours::caret);
    nameLabel->setEditable (false, false);
    // With the label deaf to the mouse, clicks on the name reach the row and select it.
    // startRenameEditor lifts this for the time of an edit and nameLabelChanged restores it.
    nameLabel->setInterceptsMouseClicks (false, false);
    nameLabel->setJustificationType (juce::Justification::centredLeft);
    nameLabel->setMinimumHorizontalScale (1.0f);
    nameLabel->setLookAndFeel (lookAndFeel);
    nameLabel->onTextChange = [this] { nameLabelChanged(); };
    addAndMakeVisible (*nameLabel);

    saveSnapshotButton = makeButton ("saveProfileButton", ProfileIcons::camera);
    reloadSnapshotButton = makeButton ("reloadSnapshotButton", ProfileIcons::makeReloadGlyph);
    duplicateButton = makeButton ("duplicateProfileButton", ProfileIcons::documentCopy);
    deleteButton = makeButton ("deleteProfileButton", ProfileIcons::trashCan);
    saveSnapshotButton->setTooltip (juce::translate ("Save Snapshot"));
    duplicateButton->setTooltip (juce::translate ("Duplicate profile"));
    deleteButton->setTooltip (juce::translate ("Delete profile"));

    for (auto* button : { saveSnapshotButton.get(), reloadSnapshotButton.get(), duplicateButton.get(), deleteButton.get() })
    {
        button->addListener (this);
        // The row also listens to its buttons' mouse events, so moving onto a button keeps it
        // hovered. mouseExit and mouseUp therefore have to tell the buttons' events from the row's
        // own.
        button->addMouseListener (this, false);
        button->setLookAndFeel (lookAndFeel);
        addChildComponent (button);   // shown while hovered or active
    }

    syncedIcon = ProfileIcons::camera (colours::synced);
    notSyncedIcon = ProfileIcons::camera (colours::iconNormal);
}

DeviceProfile::~DeviceProfile()
{
    // The tree is shared and may outlive the row, so the row must not stay registered with it.
    if (profileTree != nullptr)
        profileTree->removeListener (this);

    // The buttons and the label are shared or owned objects holding raw pointers to the row or the
    // look-and-feel; these are cleared before the members are destroyed.
    for (auto* button : { saveSnapshotButton.get(), reloadSnapshotButton.get(), duplicateButton.get(), deleteButton.get() })
    {
        button->removeMouseListener (this);
        button->setLookAndFeel (nullptr);
    }
    nameLabel->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void DeviceProfile::setProfileName (const juce::String& newName)
{
    name = newName;
    nameLabel->setName (newName);
    // Sent without notification, since onTextChange would run nameLabelChanged as if the user had
    // typed the name.
    nameLabel->setText (newName, juce::dontSendNotification);
}

void DeviceProfile::setProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    // The registration belongs to the old ValueTree object and does not pass to the new one. Until
    // startListeningToTree is called again, changes to the new tree start no save.
    if (profileTree != nullptr)
        profileTree->removeListener (this);
    profileTree = std::move (tree);
}

void DeviceProfile::startListeningToTree()
{
    if (profileTree != nullptr)
        profileTree->addListener (this);
}

void DeviceProfile::clearHover()
{
    hovered = false;
    setButtonVisibility();
    resized();
    repaint();
}

//==============================================================================
void DeviceProfile::setActive (bool shouldBeActive)
{
    JUCE_ASSERT_MESSAGE_THREAD
    active = shouldBeActive;
    nameLabel->setColour (juce::Label::textColourId, active ? colours::nameActive : colours::nameInactive);

    // Only activation is reported; deactivation is silent. Passing true to a row that is already
    // active reports it again, so the callers in this class test `active` first. The listener is
    // used without a null test here and elsewhere, so the row needs a valid one.
    if (active)
        listener->profileMadeActive (this);

    setButtonVisibility();
    saveSnapshotButton->setEnabled (active);
    saveSnapshotButton->setTooltip (juce::translate (active ? "Save Snapshot" : "Select this profile to save a snapshot"));
    // The buttons take their room from the name, so a change of `active` needs a new layout.
    resized();
}

void DeviceProfile::updateReloadButton()
{
    const bool hasSnapshot = getHasSnapshot();
    reloadSnapshotButton->setEnabled (hasSnapshot);
    reloadSnapshotButton->setTooltip (juce::translate (hasSnapshot ? "Reload Snapshot" : "No Snapshot Available"));
}

void DeviceProfile::updateButtonStates()
{
    updateReloadButton();
    saveSnapshotButton->setEnabled (active);
    saveSnapshotButton->setTooltip (juce::translate (active ? "Save Snapshot" : "Select this profile to save a snapshot"));
    deleteButton->setEnabled (! active);
    deleteButton->setTooltip (juce::translate (active ? "Select another profile to delete this one" : "Delete profile"));
    duplicateButton->setEnabled (true);
}

void DeviceProfile::setButtonVisibility()
{
    const bool show = hovered || active;
    for (auto* button : { saveSnapshotButton.get(), reloadSnapshotButton.get(), duplicateButton.get(), deleteButton.get() })
        button->setVisible (show);

    // Enablement and tooltips are refreshed only when the buttons are shown; a hidden button may
    // hold old ones until then.
    if (show)
        updateButtonStates();
    repaint();
}

//==============================================================================
void DeviceProfile::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    listener->profileHoveredOver (this);
    setButtonVisibility();
    resized();
    repaint();
}

void DeviceProfile::mouseExit (const juce::MouseEvent& e)
{
    // Moving onto one of the row's own buttons is not leaving the row.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    hovered = false;
    setButtonVisibility();
    repaint();
}

void DeviceProfile::mouseUp (const juce::MouseEvent& e)
{
    // Releases over the buttons reach here too; the buttons handle those.
    if (e.eventComponent != this)
        return;

    if (e.mods.isPopupMenu())
    {
        // The menu is asynchronous and the row can be destroyed while it is open; the safe pointer
        // then reads null and the choice is dropped.
        juce::Component::SafePointer<DeviceProfile> safe (this);
        makeMenu().showMenuAsync (juce::PopupMenu::Options(), [safe] (int result) {
            if (safe != nullptr)
                safe->menuItemChosen (result);
        });
        return;
    }

    if (e.mods.isLeftButtonDown() || e.mods.testFlags (0))
    {
        // Activation is reported before the click. The click is reported for a row that is already
        // active too, so the listener can tell a user's choice from an activation by other means.
        if (! active)
            setActive (true);
        listener->profileSelectedByUserClick (this);
    }
}

juce::PopupMenu DeviceProfile::makeMenu() const
{
    const bool hasSnapshot = getHasSnapshot();
    juce::PopupMenu menu;
    menu.setLookAndFeel (customLookAndFeel);
    menu.addItem (loadSnapshotItem, juce::translate ("Load Snapshot"), hasSnapshot);
    menu.addItem (deleteSnapshotItem, juce::translate ("Delete Snapshot"), hasSnapshot);
    menu.addItem (renameProfileItem, juce::translate ("Rename Profile"), true);
    // The active profile cannot be deleted from the menu, the same rule that updateButtonStates
    // applies to the delete button.
    menu.addItem (deleteProfileItem, juce::translate ("Delete Profile"), ! active);
    menu.addItem (duplicateProfileItem, juce::translate ("Duplicate Profile"), true);
    return menu;
}

void DeviceProfile::menuItemChosen (int result)
{
    // Closing the menu without a choice gives 0, which ends in the default case.
    switch (result)
    {
        case deleteProfileItem:    listener->deleteProfile (this); return;   // may destroy this row
        case duplicateProfileItem: listener->duplicateProfile (this); return;
        case renameProfileItem:    startRenameEditor(); return;
        case loadSnapshotItem:     reloadFromSnapshot(); return;
        case deleteSnapshotItem:   deleteSnapshot(); return;
        default: return;
    }
}

void DeviceProfile::startRenameEditor()
{
    nameLabel->setInterceptsMouseClicks (true, true);
    nameLabel->showEditor();
    // The text editor exists only once showEditor has run, so the filter cannot be set earlier. It
    // limits input to 64 of the allowed characters, and the editor takes ownership of it.
    if (auto* editor = nameLabel->getCurrentTextEditor())
        editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maximumNameLength, allowedNameCharacters), true);
}

void DeviceProfile::nameLabelChanged()
{
    const auto text = nameLabel->getText();
    nameLabel->setInterceptsMouseClicks (false, false);

    // An empty or unchanged text is no rename: the label goes back to the current name and the
    // listener is not called.
    if (text.isEmpty() || text == name)
    {
        nameLabel->setText (name, juce::dontSendNotification);
        return;
    }

    // `name` keeps its old value here. The listener finds the wanted name in pendingNewName, and
    // setProfileName is what changes `name` and the label together.
    pendingNewName = text;
    listener->renameProfile (this);
}

void DeviceProfile::deleteSnapshot()
{
    if (profileTree != nullptr)
    {
        // Without a snapshot child this passes an invalid tree, and nothing is removed.
        profileTree->removeChild (profileTree->getChildWithName (ids::snapshot), nullptr);
        profileTree->setProperty (ids::snapshotAvailable, false, nullptr);
    }
    // The cached flag has to be cleared too, because getHasSnapshot falls back on it when the tree
    // lacks the property.
    hasSnapshotCached = false;
    // Saves at once instead of waiting for the timer that a property change starts.
    listener->saveProfile (this);
    updateReloadButton();
    repaint();
}

void DeviceProfile::reloadFromSnapshot()
{
    // The row becomes active first, then its live data is overwritten, and only then is the
    // listener told, so it finds the snapshot's values already in the tree.
    if (! active)
        setActive (true);
    loadSnapshotTree();
    listener->notifyReloadFromSnapshot (this);
}

void DeviceProfile::buttonClicked (juce::Button* button)
{
    if (button == saveSnapshotButton.get())
    {
        // The row only asks for the snapshot; updateReloadButton comes after the call so that it
        // sees the result.
        listener->notifyTakeSnapshot (this);
        updateReloadButton();
        pulseLevel = 1.0f;
        snapshotPulse.startTimer (16);
        repaint();
    }
    else if (button == reloadSnapshotButton.get())
    {
        if (getHasSnapshot())
            reloadFromSnapshot();
    }
    else if (button == duplicateButton.get())
    {
        listener->duplicateProfile (this);
    }
    else if (button == deleteButton.get())
    {
        listener->deleteProfile (this);   // may destroy this row
    }
}

//==============================================================================
void DeviceProfile::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    modified = true;
    // Each further change restarts the countdown, so a burst of edits, such as a dragged slider,
    // leads to one save after the last of them.
    startTimer (saveDelayMs);
    repaint();
}

void DeviceProfile::timerCallback()
{
    // A JUCE timer repeats until stopped; without this the profile would be saved again at every
    // interval.
    stopTimer();
    listener->saveProfile (this);
    repaint();
}

//==============================================================================
bool DeviceProfile::getHasSnapshot() const
{
    // The tree's own property decides when it is there, even when it is false; the cached flag
    // answers only without it.
    if (profileTree != nullptr && profileTree->hasProperty (ids::snapshotAvailable))
        return profileTree->getProperty (ids::snapshotAvailable);
    return hasSnapshotCached;
}

void DeviceProfile::saveSnapshotTree()
{
    if (profileTree == nullptr)
        return;

    auto& root = *profileTree;
    auto snapshot = root.getChildWithName (ids::snapshot);
    if (! snapshot.isValid())
    {
        snapshot = juce::ValueTree (ids::snapshot);
        root.appendChild (snapshot, nullptr);
    }
    else
    {
        // An existing snapshot is emptied and reused. Without that the new copies would be
        // appended after the old ones, leaving two children of each type.
        snapshot.removeAllChildren (nullptr);
        snapshot.removeAllProperties (nullptr);
    }

    // Copies are needed because a tree node can have only one parent. The snapshot itself is
    // skipped so that it does not end up nested inside itself, and the root's own properties are
    // not part of it.
    for (const auto& child : root)
        if (! child.hasType (ids::snapshot))
            snapshot.appendChild (child.createCopy(), nullptr);

    root.setProperty (ids::snapshotAvailable, true, nullptr);
    root.setProperty (ids::snapshotMigrated, true, nullptr);
    hasSnapshotCached = true;
    repaint();
}

bool DeviceProfile::loadSnapshotTree()
{
    if (profileTree == nullptr)
        return false;

    auto& root = *profileTree;
    const auto snapshot = root.getChildWithName (ids::snapshot);
    if (! snapshot.isValid())
        return false;

    // Saved children are matched to live ones by type. A live child whose type is not in the
    // snapshot keeps its present values.
    FirstChildByType live (root);
    for (const auto& saved : snapshot)
    {
        if (saved.hasType (ids::snapshot))   // never copy a snapshot over itself
            continue;

        if (auto target = live.find (saved.getType()); target.isValid())
        {
            // The content is replaced inside the existing node, so other ValueTree handles to that
            // node see the restored values.
            target.copyPropertiesAndChildrenFrom (saved, nullptr);
        }
        else
        {
            auto copy = saved.createCopy();
            root.appendChild (copy, nullptr);
            // Makes the appended copy known to the lookups of later passes of this loop.
            live.add (copy);
        }
    }
    return true;
}

bool DeviceProfile::isSnapshotMigrated() const
{
    return profileTree != nullptr && (bool) profileTree->getProperty (ids::snapshotMigrated, false);
}

void DeviceProfile::markSnapshotMigrated()
{
    if (profileTree != nullptr)
        profileTree->setProperty (ids::snapshotMigrated, true, nullptr);
}

//==============================================================================
juce::ApplicationCommandTarget* DeviceProfile::getNextCommandTarget()
{
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

void DeviceProfile::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Each row claims two ids, its own and that id plus the snapshot offset, so ids given to rows
    // must not run into the range the offset leads to.
    commands.add (commandId);
    commands.add (snapshotCommandId);
}

void DeviceProfile::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    // "Mixer Profiles" already ends in the word that is appended to other owners: "Studio" becomes
    // "STUDIO PROFILES", while this one would become "MIXER PROFILES PROFILES".
    const auto category = ownerDisplayName == "Mixer Profiles" ? juce::String ("MIXER PROFILES")
                                                               : ownerDisplayName.toUpperCase() + " PROFILES";
    if (id == commandId)
        result.setInfo ("Load " + name + " Live", "Load " + name + " Live", category, 0);
    else if (id == snapshotCommandId)
        result.setInfo ("Load " + name + " Snapshot", "Load " + name + " Snapshot", category, 0);
}

bool DeviceProfile::perform (const InvocationInfo& info)
{
    if (info.commandID == commandId)
    {
        if (! active)
            setActive (true);
        return true;
    }
    if (info.commandID == snapshotCommandId)
    {
        // Without a snapshot nothing happens, yet the command counts as handled and is not passed
        // on to the next target.
        if (getHasSnapshot())
            reloadFromSnapshot();
        return true;
    }
    return false;
}

//==============================================================================
juce::String DeviceProfile::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

juce::String DeviceProfile::tooltipAt (juce::Point<int> position) const
{
    // The name takes no clicks, so the row answers for it: the whole name when it is cut.
    if (nameLabel->getBounds().contains (position))
        return nameLabel->getTooltip();
    if (! snapshotIndicatorArea.contains (position))
        return {};
    if (! getHasSnapshot())
        return juce::translate ("No snapshot");
    if (snapshotInSync)
        return juce::translate (active ? "Live synced with snapshot" : "Profile synced with snapshot");
    return juce::translate (active ? "Live not synced with snapshot" : "Profile not synced with snapshot");
}

namespace
{
/** Where a row's parts go along one line h high: the snapshot indicator after a margin, the
    name after a gap, the buttons (while shown) from the right edge. */
struct RowColumns
{
    // Each part is limited to the width still left, so none is negative and the four add up to w.
    // At 300 by 35 the margin is 12, the indicator 35, the gap 10 and the name 243; at 40 by 35
    // they are 12, 28, 0 and 0.
    RowColumns (int w, int h)
        : margin (juce::jmin (w, (int) (0.35 * h))),
          indicator (juce::jmin (w - margin, h)),
          gap (juce::jmin (w - margin - indicator, (int) (0.3 * h))),
          name (w - margin - indicator - gap)
    {
    }

    int nameX() const { return margin + indicator + gap; }
    /** The name's room with the buttons beside it. */
    int nameBesideButtons (int h) const { return juce::jmax (0, name - (4 + 4 * (int) (0.75 * h) + 2 * (int) (0.25 * h))); }

    int margin, indicator, gap, name;
};
} // namespace

juce::Font DeviceProfile::nameFont() const
{
    if (customLookAndFeel != nullptr && customLookAndFeel->boldFont != nullptr)
        return customLookAndFeel->boldFont->withHeight (textHeight);
    return nameLabel->getFont();
}

// A lineHeight of 0 or less means the line fills the row.
int DeviceProfile::oneLineHeight() const { return lineHeight > 0 ? juce::jmin (getHeight(), lineHeight) : getHeight(); }

int DeviceProfile::linesAt (int width, int h) const
{
    // Measured as if the buttons were showing, even when they are hidden, so hovering over a row
    // does not change its number of lines. The label's border is taken off because the text cannot
    // use it.
    const auto room = RowColumns (width, h).nameBesideButtons (h) - nameLabel->getBorderSize().getLeftAndRight();
    return nameFont().getStringWidthFloat (name) > (float) room ? 2 : 1;
}

void DeviceProfile::resized()
{
    const int w = getWidth(), h = oneLineHeight();
    const int top = (getHeight() - h) / 2; // a two-line row centres its line's parts

    if (nameLabel->getFont() != nameFont())
        nameLabel->setFont (nameFont());

    const RowColumns columns (w, h);
    // Kept as a member because paint draws the indicator there and tooltipAt tests the mouse
    // position against it.
    snapshotIndicatorArea = { columns.margin, top, columns.indicator, h };
    int rest = columns.name;

    if (hovered || active)
    {
        int right = w;
        // Cuts a strip off the right end of the name's room, at most what is left of it. In a
        // narrow row the parts placed last shrink to zero width instead of covering the indicator.
        auto take = [&] (int amount) {
            const int taken = juce::jmin (rest, amount);
            right -= taken;
            rest -= taken;
            return taken;
        };
        auto place = [&] (juce::Component& button) {
            const int width = take ((int) (0.75 * h));
            button.setBounds (right, top, width, h);
        };

        // From the right edge at 300 by 35: 4, delete 26, duplicate 26, 8, save 26, 8, reload 26.
        // That is 124 in all and leaves the name 119 of its 243. RowColumns::nameBesideButtons
        // subtracts the same sum, so a change here must be made there too, or linesAt miscounts.
        take (4);
        place (*deleteButton);
        place (*duplicateButton);
        take ((int) (0.25 * h));
        place (*saveSnapshotButton);
        take ((int) (0.25 * h));
        place (*reloadSnapshotButton);
        updateButtonStates();
    }

    // The name gets the full height of the row, not just one line, so that a long one can use a
    // second line.
    nameLabel->setBounds (columns.nameX(), 0, rest, getHeight());
}

void DeviceProfile::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // One pixel column at the left stays unpainted, or none when the row has no width.
    const int edge = juce::jmin (1, w);
    g.setColour (colours::background);
    g.fillRect (edge, 0, w - edge, h);

    if (active || hovered)
    {
        g.setColour (active ? colours::activeFill : colours::hoverFill);
        g.fillRoundedRectangle (juce::Rectangle<int> (5, 0, juce::jmax (0, w - 5), h).toFloat(), 6.0f);
    }

    if (getHasSnapshot() && ! snapshotIndicatorArea.isEmpty())
    {
        if (pulseLevel > 0.0f)
        {
            // The colour literal has zero alpha, so withAlpha supplies all of the opacity. A fresh
            // pulse at level 1 gives about 128 of 255, fading to 0 with the level.
            g.setColour (juce::Colour (0x23bcba).withAlpha ((juce::uint8) juce::roundToInt (255.0f * juce::jmin (1.0f, pulseLevel * 0.5f))));
            g.fillEllipse (snapshotIndicatorArea.reduced (2).toFloat());
        }

        auto& icon = snapshotInSync ? syncedIcon : notSyncedIcon;
        icon->drawWithin (g, snapshotIndicatorArea.reduced (5).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
}
