/*
 * Ties key presses to application commands, keeps the ties in an XML file and invokes the commands
 * even while another application has the keyboard. A change in the key mappings leads to
 * reportBindingChanges, which compares them with knownBindings and passes the differences to
 * keyMappingAdded and keyMappingRemoved, which edit the file. The flags restoring and keepSaved
 * hold back those edits while a target's commands are registered or taken away. In the other
 * direction, HotKeyHandler delivers the held keys to compareKeyPressMap, which looks up the
 * command and invokes it.
 */
#include "profiles/HotkeyAssignmentManager.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"
#include "profiles/ProfileFiles.h"

namespace
{
const juce::Identifier rootTag ("KEYMAPPINGS");
const juce::Identifier mappingTag ("MAPPING");
const juce::Identifier basedOnDefaults ("basedOnDefaults");
const juce::Identifier commandIdAttribute ("commandId");
const juce::Identifier descriptionAttribute ("description");
const juce::Identifier keyAttribute ("key");

/** The file's "commandId": decimal; missing or not a number reads as 0. */
int commandIdOf (const juce::XmlElement& mapping)
{
    const auto text = mapping.getStringAttribute (commandIdAttribute).trim();
    // getIntValue stops at the first non-digit, so without this check "12ab" would read as 12 and
    // match the wrong command.
    return text.containsOnly ("-0123456789") ? text.getIntValue() : 0;
}
} // namespace

HotkeyAssignmentManager::HotkeyAssignmentManager() : commandManager (std::make_shared<juce::ApplicationCommandManager>())
{
    using K = juce::KeyPress;
    const int functionKeys[] = { K::F1Key,  K::F2Key,  K::F3Key,  K::F4Key,  K::F5Key,  K::F6Key,  K::F7Key,  K::F8Key,
                                 K::F9Key,  K::F10Key, K::F11Key, K::F12Key, K::F13Key, K::F14Key, K::F15Key, K::F16Key,
                                 K::F17Key, K::F18Key, K::F19Key, K::F20Key, K::F21Key, K::F22Key, K::F23Key, K::F24Key };
    // The arrays are indexed by distance from the first code, so their order matters: 112 is F1
    // and 135 is F24, and below 96 is number pad 0 and 105 is number pad 9.
    for (int i = 0; i < 24; ++i)
        keyCodeMap[112 + i] = functionKeys[i];
    const int numberPad[] = { K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3, K::numberPad4,
                              K::numberPad5, K::numberPad6, K::numberPad7, K::numberPad8, K::numberPad9 };
    for (int i = 0; i < 10; ++i)
        keyCodeMap[96 + i] = numberPad[i];

    keyCodeMap.insert ({ { 37, K::leftKey }, { 39, K::rightKey }, { 38, K::upKey }, { 40, K::downKey },
                         { 36, K::homeKey }, { 35, K::endKey }, { 33, K::pageUpKey }, { 34, K::pageDownKey },
                         { 8, K::backspaceKey }, { 9, K::tabKey }, { 13, K::returnKey }, { 46, K::deleteKey },
                         { 45, K::insertKey }, { 27, K::escapeKey }, { 32, K::spaceKey },
                         { 106, K::numberPadMultiply }, { 107, K::numberPadAdd }, { 108, K::numberPadSeparator },
                         { 111, K::numberPadDivide }, { 110, K::numberPadDecimalPoint } });

    commandManager->getKeyMappings()->addChangeListener (this);
}

HotkeyAssignmentManager::~HotkeyAssignmentManager()
{
    // The handler calls back into this object, so it is let go before anything else is torn down.
    keyHandler.reset();
    // The command manager is shared and may outlive this object, so it must not keep a pointer to
    // it.
    commandManager->getKeyMappings()->removeChangeListener (this);
}

int HotkeyAssignmentManager::toJuceKeyCode (int windowsKeyCode) const
{
    // Codes without an entry pass through, which suits letters and digits: 75 stays 'K', while 116
    // becomes F5Key.
    const auto it = keyCodeMap.find (windowsKeyCode);
    return it != keyCodeMap.end() ? it->second : windowsKeyCode;
}

juce::File HotkeyAssignmentManager::getFileForSavingAndLoadingKeyPressMappings()
{
    auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                    .getChildFile ("OLVEX")
                    .getChildFile ("keyMappings")
                    .getChildFile ("keyMappings.xml");
    // create() also makes the missing parent folders, so the first save has a place to go.
    if (! file.existsAsFile())
        file.create();
    return file;
}

//==============================================================================
void HotkeyAssignmentManager::RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (target == nullptr)
        return;

    // Registering brings in default key presses and the loop below adds the saved ones. Neither is
    // a new choice by the user, so keyMappingAdded must not write them back.
    restoring = true;
    commandManager->registerAllCommandsForTarget (target);

    juce::Array<juce::CommandID> commands;
    target->getAllCommands (commands);
    const auto root = olvex::ProfileFiles::readListKeepingDamagedAside (getFileForSavingAndLoadingKeyPressMappings());

    int restored = 0;
    // Entries whose command this target does not have are passed over and stay in the file, ready
    // for the target that does.
    if (root != nullptr)
        for (const auto command : commands)
            for (const auto* mapping : root->getChildIterator())
                if (commandIdOf (*mapping) == command)
                {
                    commandManager->getKeyMappings()->addKeyPress (command, juce::KeyPress::createFromDescription (
                                                                                mapping->getStringAttribute (keyAttribute)));
                    ++restored;
                }

    // The mapping set sends its change message asynchronously, after restoring is false again.
    // Taking the new bindings into knownBindings now means that the later message finds no
    // difference and writes nothing.
    reportBindingChanges();
    restoring = false;
    // With nothing restored, no event tap is asked for here; the first binding added later does
    // that in keyMappingAdded.
    if (restored > 0)
        ensureGlobalHotkeyListening();
    updateUI();
}

void HotkeyAssignmentManager::RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* target, bool forget)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (target == nullptr)
        return;

    juce::Array<juce::CommandID> commands;
    target->getAllCommands (commands);

    // Removing a command also removes its key presses. Unless forget is set, their file entries
    // survive, so registering the target again brings the hotkeys back.
    keepSaved = ! forget;
    for (const auto command : commands)
        commandManager->removeCommand (command);
    // This has to run while keepSaved still holds, because the change message arrives only after
    // it is cleared.
    reportBindingChanges();
    keepSaved = false;
    updateUI();
}

void HotkeyAssignmentManager::updateUI()
{
    if (uiListener != nullptr)
        uiListener->UpdateHotkeyAssignmentUI();
}

//==============================================================================
std::set<HotkeyAssignmentManager::Binding> HotkeyAssignmentManager::currentBindings() const
{
    std::set<Binding> bindings;
    // Passing false lists all bindings, not just those that differ from the defaults. The
    // framework writes command ids in hexadecimal here, while this class's own file has them in
    // decimal: command 26 is "1a" here and "26" there.
    if (const auto xml = commandManager->getKeyMappings()->createXml (false))
        for (const auto* mapping : xml->getChildIterator())
            bindings.insert ({ mapping->getStringAttribute (commandIdAttribute).getHexValue32(),
                               mapping->getStringAttribute (keyAttribute) });
    return bindings;
}

void HotkeyAssignmentManager::reportBindingChanges()
{
    const auto now = currentBindings();
    // knownBindings is replaced before the callbacks run, so a further call reports only what has
    // changed since.
    const auto before = std::exchange (knownBindings, now);

    // Removals go first: a key moved from command 5 to command 7 loses its entry for 5 and then
    // gains one for 7.
    for (const auto& binding : before)
        if (now.count (binding) == 0)
            keyMappingRemoved (juce::KeyPress::createFromDescription (binding.second), binding.first);
    for (const auto& binding : now)
        if (before.count (binding) == 0)
            keyMappingAdded (juce::KeyPress::createFromDescription (binding.second));
}

void HotkeyAssignmentManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    reportBindingChanges();
}

void HotkeyAssignmentManager::saveList (const juce::XmlElement& root, const juce::File& file, const juce::String& keyText)
{
    if (! olvex::xml::writeAtomically (root, file))
        OlvexLog::write ("profiles", "hotkey " + keyText + ": the change holds for this run only");
}

void HotkeyAssignmentManager::keyMappingAdded (const juce::KeyPress& key)
{
    if (restoring)
        return;
    ensureGlobalHotkeyListening();

    const auto command = commandManager->getKeyMappings()->findCommandForKeyPress (key);
    const auto file = getFileForSavingAndLoadingKeyPressMappings();
    // The file is read afresh for each edit, so entries for commands that are not registered now
    // are carried over instead of being lost.
    auto root = olvex::ProfileFiles::readListKeepingDamagedAside (file);
    if (root == nullptr)
    {
        root = std::make_unique<juce::XmlElement> (rootTag);
        root->setAttribute (basedOnDefaults, "0");
    }

    auto mapping = std::make_unique<juce::XmlElement> (mappingTag);
    mapping->setAttribute (commandIdAttribute, command);
    juce::String description;
    if (const auto* info = commandManager->getCommandForID (command))
        description = info->description.isNotEmpty() ? info->description : info->shortName;
    mapping->setAttribute (descriptionAttribute, description);
    mapping->setAttribute (keyAttribute, key.getTextDescription());

    const auto keyText = key.getTextDescription();
    for (auto* child : root->getChildIterator())
    {
        if (child->getStringAttribute (keyAttribute) != keyText)
            continue;
        // A key the file still lists under another command (of a device not connected now)
        // changes hands in place.
        if (commandIdOf (*child) != command)
        {
            // The root takes ownership of the new entry and deletes the old one, so child is
            // dangling from here on and the loop has to end.
            root->replaceChildElement (child, mapping.release());
            saveList (*root, file, keyText);
        }
        // Reached without a save when the key is already listed under this command; the unused
        // entry is then freed by its unique_ptr.
        return;
    }

    root->addChildElement (mapping.release());
    saveList (*root, file, keyText);
}

void HotkeyAssignmentManager::keyMappingRemoved (const juce::KeyPress& key, int commandId)
{
    if (keepSaved)
        return;

    const auto file = getFileForSavingAndLoadingKeyPressMappings();
    const auto root = olvex::ProfileFiles::readListKeepingDamagedAside (file);
    if (root == nullptr)
        return;

    const auto keyText = key.getTextDescription();
    // Both key and command must match, since the file may already list the key under another
    // command, whose entry has to stay.
    for (auto* child : root->getChildIterator())
        if (child->getStringAttribute (keyAttribute) == keyText && commandIdOf (*child) == commandId)
        {
            // The element is deleted here, so the iteration must not go on.
            root->removeChildElement (child, true);
            saveList (*root, file, keyText);
            return;
        }
}

//==============================================================================
void HotkeyAssignmentManager::ensureGlobalHotkeyListening()
{
    // One handler serves all bindings. Repeated calls are cheap, as an existing tap makes
    // attemptStartEventTap return early; setRunning has to come first or it would do nothing.
    if (keyHandler == nullptr)
        keyHandler = std::make_shared<HotKeyHandler> (this);
    keyHandler->setRunning (true);
    keyHandler->attemptStartEventTap();
}

void HotkeyAssignmentManager::compareKeyPressMap (const std::map<unsigned short, bool>& heldKeys)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto isDown = [&heldKeys] (unsigned short code) {
        const auto it = heldKeys.find (code);
        return it != heldKeys.end() && it->second;
    };

    // The modifiers are gathered in a pass of their own because the lookup below needs the
    // complete set for whichever key it meets first. Code 17 covers Control and Command, so either
    // gives ctrlModifier.
    int modifiers = 0;
    if (isDown (18) || isDown (165))
        modifiers |= juce::ModifierKeys::altModifier;
    if (isDown (17))
        modifiers |= juce::ModifierKeys::ctrlModifier;
    if (isDown (16))
        modifiers |= juce::ModifierKeys::shiftModifier;

    for (const auto& [code, down] : heldKeys)
    {
        // Released keys are still in the map as false, and the modifiers listed here only qualify
        // other keys.
        if (! down || code == 16 || code == 17 || code == 164 || code == 165)
            continue;
        // For { 17: true, 75: true }, 17 is skipped and 75 becomes Ctrl+K. A text character of 0
        // makes the comparison ignore the character stored with a binding.
        const juce::KeyPress key (toJuceKeyCode (code), juce::ModifierKeys (modifiers), 0);
        // The lookup gives 0 for a key without a command. The invocation is asynchronous, so the
        // command runs after this callback has returned.
        if (const auto command = commandManager->getKeyMappings()->findCommandForKeyPress (key); command != 0)
            commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (command), true);
    }
}
