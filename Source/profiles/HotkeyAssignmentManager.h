#pragma once

#include "profiles/HotKeyHandler.h"
#include "profiles/IApplicationCommandRegisterAndRemove.h"

#include <JuceHeader.h>
#include <map>
#include <memory>
#include <set>
#include <utility>

/** Owns the application's command manager with its key-mapping set, registers and removes the
    commands of command targets (profile rows, mixer pages), keeps every binding in
    "keyMappings.xml" (Documents/OLVEX/keyMappings), restores a target's saved bindings when it
    registers, and turns the keys held at a global key press into command invocations.

    The key-mapping set announces changes only as a whole, later; the manager keeps a copy of the
    bindings and reports each added and removed one to itself (keyMappingAdded,
    keyMappingRemoved): at once after its own registrations and removals, and on the set's change
    message for edits made elsewhere (the binding editor). The file is outside input: a damaged
    one is kept aside and counts as empty. Message thread. */
class HotkeyAssignmentManager : public IHotKeyPressNotification,
                                public IApplicationCommandRegisterAndRemove,
                                private juce::ChangeListener
{
public:
    /** The main component: refreshes the binding editor after the bindings changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void UpdateHotkeyAssignmentUI() = 0;
    };

    HotkeyAssignmentManager();
    ~HotkeyAssignmentManager() override;

    void compareKeyPressMap (const std::map<unsigned short, bool>& heldKeys) override;
    void RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* target) override;
    void RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* target, bool forget) override;

    /** After the key-mapping set added or removed one binding. */
    void keyMappingAdded (const juce::KeyPress& key);
    void keyMappingRemoved (const juce::KeyPress& key, int commandId);

    /** Starts the global key listener once the first binding exists. */
    void ensureGlobalHotkeyListening();

    /** The key-mapping file, created empty with its folders when missing. */
    static juce::File getFileForSavingAndLoadingKeyPressMappings();

    std::shared_ptr<juce::ApplicationCommandManager> getCommandManager() const noexcept { return commandManager; }
    void setListener (Listener* l) noexcept { uiListener = l; }
    HotKeyHandler* getKeyHandler() const noexcept { return keyHandler.get(); }

    /** The JUCE key code of a Windows-style key code; the code itself when it has no entry. */
    int toJuceKeyCode (int windowsKeyCode) const;

private:
    using Binding = std::pair<int, juce::String>;   // command id, key description

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    std::set<Binding> currentBindings() const;
    /** Reports every binding added or removed since the last report, removals first. */
    void reportBindingChanges();
    void updateUI();
    static void saveList (const juce::XmlElement& root, const juce::File& file, const juce::String& keyText);

    std::shared_ptr<juce::ApplicationCommandManager> commandManager;
    std::map<int, int> keyCodeMap;
    std::set<Binding> knownBindings;
    bool keepSaved = false;
    bool restoring = false;
    Listener* uiListener = nullptr;
    std::shared_ptr<HotKeyHandler> keyHandler;

    JUCE_DECLARE_NON_COPYABLE (HotkeyAssignmentManager)
};
