/*
 * Exercises hotkeys from binding to command: the JUCE key-mapping set, the file that mirrors it,
 * the listener that turns key events into held-key snapshots, and the commands those snapshots
 * invoke. The Hotkeys fixture joins one manager to a recording command target, an update counter
 * and a fake keyboard, so a test can enter the path by editing mappings, handing over held keys or
 * pressing them. Change messages and invocations travel through the message loop, so checks that
 * depend on them have to run it first. The last test uses a separate X server and a second client
 * instead of the fake keyboard.
 */
#include "ProfileTestSupport.h"

#include "profiles/HotKeyHandler.h"
#include "profiles/HotkeyAssignmentManager.h"
#include "profiles/MixerProfileComponent.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/OlvexKeyMappingEditorComponent.h"
#include "profiles/ProfileFiles.h"
#include "XServerSupport.h"
#include "support/MessageLoop.h"

#include <Carbon/Carbon.h>
#include <CoreGraphics/CGEventTapTesting.h>

using namespace olvex;

namespace
{
using K = juce::KeyPress;
using M = juce::ModifierKeys;

/** Commands of one category that record what they perform; a last command marks the end of a
    run of asynchronous invocations. */
struct Commands : juce::ApplicationCommandTarget
{
    // Has to differ from the ids the tests bind, because fire() stops waiting as soon as this id
    // is the last one performed.
    static constexpr int sentinel = 999;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& c) override { c.addArray (ids); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The description stays empty, and the short name is what the first test finds in the file
        // as description="Command 170".
        info.setInfo ("Command " + juce::String (id), {}, category, 0);
    }
    bool perform (const InvocationInfo& info) override
    {
        performed.push_back (info.commandID);
        // True tells JUCE that the command was handled, so the invocation is not passed further
        // along the chain.
        return true;
    }

    // The sentinel has to be listed too: JUCE finds the target of a command by searching the ids
    // from getAllCommands().
    juce::Array<juce::CommandID> ids { 170, 171, 172, sentinel };
    juce::String category { "MIXER PROFILES" };
    std::vector<int> performed;
};

struct UI : HotkeyAssignmentManager::Listener
{
    void UpdateHotkeyAssignmentUI() override { ++updates; }
    int updates = 0;
};

/** The mappings of the key-mapping file as "command=key", in file order. */
juce::String fileMappings()
{
    // Parses the file afresh on each call. A missing or unreadable file gives an empty string,
    // just like a file without mappings. Ids are compared as text, so 170 written in hex would not
    // match.
    juce::StringArray entries;
    if (auto xml = juce::parseXML (HotkeyAssignmentManager::getFileForSavingAndLoadingKeyPressMappings()))
        for (auto* mapping : xml->getChildIterator())
            entries.add (mapping->getStringAttribute ("commandId") + "=" + mapping->getStringAttribute ("key"));
    return entries.joinIntoString (",");
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
// calling test.
void writeMappings (const juce::String& mappings)
{
    ASSERT_TRUE (HotkeyAssignmentManager::getFileForSavingAndLoadingKeyPressMappings().replaceWithText (
        "<KEYMAPPINGS basedOnDefaults=\"0\">" + mappings + "</KEYMAPPINGS>"));
}

// Writes the key in the same text form the expectations use, so F5 under 902 becomes key="F5". The
// text goes in unescaped, which suits keys whose description has no XML special characters.
juce::String mapping (int command, const K& key)
{
    return "<MAPPING commandId=\"" + juce::String (command) + "\" description=\"\" key=\"" + key.getTextDescription() + "\"/>";
}

struct Hotkeys : ::testing::Test
{
    Hotkeys()
    {
        manager.setListener (&ui);
        // With a fixed first target, JUCE does not look for one through the focused component, and
        // these tests have no window to focus.
        manager.getCommandManager()->setFirstCommandTarget (&commands);
    }
    // The command manager holds the target as a plain pointer, so it is cleared while both objects
    // still exist.
    ~Hotkeys() override { manager.getCommandManager()->setFirstCommandTarget (nullptr); }

    juce::KeyPressMappingSet& mappings() { return *manager.getCommandManager()->getKeyMappings(); }

    /** The binding editor's changes reach the manager with the set's (asynchronous) change message. */
    bool fileBecomes (const juce::String& expected)
    {
        return test::runMessageLoopUntil ([&] { return fileMappings() == expected; });
    }

    /** Commands performed by the held keys, once every invocation they caused has run. */
    std::vector<int> fire (const std::map<unsigned short, bool>& held)
    {
        // Holding 17 and 65 with Ctrl+A bound to 170 records 170 and then 999; the 999 is dropped
        // and {170} is returned.
        commands.performed.clear();
        manager.compareKeyPressMap (held);
        // The second argument makes the call asynchronous, so the sentinel queues up behind the
        // invocations just caused. A direct call would run ahead of them and end the wait too
        // early.
        manager.getCommandManager()->invoke (juce::ApplicationCommandTarget::InvocationInfo (Commands::sentinel), true);
        test::runMessageLoopUntil ([&] { return ! commands.performed.empty() && commands.performed.back() == Commands::sentinel; });
        commands.performed.pop_back();
        return commands.performed;
    }

    // Member order matters: the clock and keyboard exist before the manager that uses them, and
    // the manager is destroyed before the listener and target it points to.
    test::ManualClock clock;
    cgevent::FakeKeyboard keyboard;   // taps read this, not the X server
    Commands commands;
    UI ui;
    HotkeyAssignmentManager manager;
};

/** What a handler hands over: one snapshot of the held keys per fresh key press. */
struct Snapshots : IHotKeyPressNotification
{
    void compareKeyPressMap (const std::map<unsigned short, bool>& held) override
    {
        // The map is sorted by code, so the text is too: 65 pressed before 17 still reads "17+65".
        // Entries that are false are released keys and are left out.
        juce::StringArray down;
        for (const auto& [code, isDown] : held)
            if (isDown)
                down.add (juce::String (code));
        taken.add (down.joinIntoString ("+"));
    }
    juce::StringArray taken;
};
} // namespace

TEST_F (Hotkeys, EveryBindingChangeRewritesTheFileAndARegisteringTargetGetsItsBindingsBack)
{
    const K ctrlA ('A', M::ctrlModifier, 0);
    const K f5 (K::F5Key);
    manager.RegisterAllCommandsForTarget (&commands);
    EXPECT_EQ (ui.updates, 1);
    EXPECT_EQ (manager.getKeyHandler(), nullptr) << "no listening before the first binding";

    mappings().addKeyPress (170, ctrlA);
    ASSERT_TRUE (fileBecomes ("170=" + ctrlA.getTextDescription()));
    // Asked after the wait, because the manager learns of the new binding from the same change
    // message that leads to the file being written.
    ASSERT_NE (manager.getKeyHandler(), nullptr);
    EXPECT_TRUE (manager.getKeyHandler()->hasEventTap());
    const auto written = HotkeyAssignmentManager::getFileForSavingAndLoadingKeyPressMappings().loadFileAsString();
    EXPECT_TRUE (written.contains ("basedOnDefaults=\"0\"") && written.contains ("description=\"Command 170\"")) << written;
    // JUCE's XML writer ends lines with CR LF by default, on each platform.
    EXPECT_TRUE (written.contains ("\r\n"));

    mappings().addKeyPress (171, f5);
    ASSERT_TRUE (fileBecomes ("170=" + ctrlA.getTextDescription() + ",171=F5"));
    mappings().removeKeyPress (ctrlA);
    ASSERT_TRUE (fileBecomes ("171=F5"));

    // A device that goes away keeps its bindings saved, and gets them back when it returns.
    manager.RemoveAllCommandsForTarget (&commands, false);
    // JUCE answers 0 for a key bound to no command. F5 is gone from the set but stays in the file,
    // so writing out the bare set here would lose it.
    EXPECT_EQ (mappings().findCommandForKeyPress (f5), 0);
    EXPECT_EQ (fileMappings(), "171=F5");
    manager.RegisterAllCommandsForTarget (&commands);
    EXPECT_EQ (mappings().findCommandForKeyPress (f5), 171);
    test::pumpMessageLoop (50);   // the set's own change message changes nothing more
    EXPECT_EQ (fileMappings(), "171=F5");

    // With true the target's entries leave the file as well, and before the call returns: the next
    // line checks without running the message loop.
    manager.RemoveAllCommandsForTarget (&commands, true);
    EXPECT_EQ (fileMappings(), "");
    // Two registrations and two removals make 4; the three binding edits between them add nothing
    // to the count.
    EXPECT_EQ (ui.updates, 4);
}

TEST_F (Hotkeys, AKeyTheFileListsUnderAnAbsentCommandChangesHandsInPlace)
{
    const K ctrlA ('A', M::ctrlModifier, 0), ctrlB ('B', M::ctrlModifier, 0);
    // Ctrl+A sits in the middle on purpose. Changing hands in place gives 900, 171, 902, while
    // removing and appending would give 900, 902, 171.
    writeMappings (mapping (900, ctrlB) + mapping (901, ctrlA) + mapping (902, K (K::F5Key)));
    manager.RegisterAllCommandsForTarget (&commands);
    EXPECT_EQ (manager.getKeyHandler(), nullptr) << "nothing restored";

    mappings().addKeyPress (171, ctrlA);
    EXPECT_TRUE (fileBecomes ("900=" + ctrlB.getTextDescription() + ",171=" + ctrlA.getTextDescription() + ",902=F5"))
        << fileMappings();

    // A damaged file counts as empty and is replaced on the next change; a copy stays aside.
    const auto file = HotkeyAssignmentManager::getFileForSavingAndLoadingKeyPressMappings();
    // Cut off inside a tag, so it does not parse. Ctrl+A was saved under 171 a moment ago and must
    // now come back as unbound.
    file.replaceWithText ("<KEYMAPPINGS><MAPPING commandId=");
    manager.RemoveAllCommandsForTarget (&commands, false);
    manager.RegisterAllCommandsForTarget (&commands);
    EXPECT_EQ (mappings().findCommandForKeyPress (ctrlA), 0);
    mappings().addKeyPress (172, ctrlB);
    EXPECT_TRUE (fileBecomes ("172=" + ctrlB.getTextDescription()));
    // The two files are the rewritten one and the copy set aside, which lies in the same folder
    // under a name with the same beginning.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "keyMappings*.xml"), 2);
}

TEST_F (Hotkeys, HeldKeysFireTheBindingsOfEveryHeldKeyWithTheModifiersHeld)
{
    manager.RegisterAllCommandsForTarget (&commands);
    mappings().addKeyPress (170, K ('A', M::ctrlModifier, 0));
    mappings().addKeyPress (171, K (K::F5Key));
    mappings().addKeyPress (171, K ('C'));
    // Bound to shift and alt together, so that the table can show codes 18 and 165 both counting
    // as alt.
    mappings().addKeyPress (172, K ('B', M (M::shiftModifier | M::altModifier), 0));
    mappings().addKeyPress (172, K (K::numberPad1));

    // Windows-style codes: 16 shift, 17 control (also Command), 18 and 165 alt, 65 A, 116 F5.
    const struct
    {
        // A false entry counts as a key that is up: with 17 false and 65 true, plain A is left,
        // which is bound to nothing.
        std::map<unsigned short, bool> held;
        // Repeats are kept. C (67) and F5 (116) are both bound to 171, so holding the two gives
        // 171 twice, while A (65) without control adds nothing.
        std::vector<int> fired;
    } cases[] = {
        { { { 17, true }, { 65, true } }, { 170 } },
        { { { 17, false }, { 65, true } }, {} },
        { { { 65, true } }, {} },
        { { { 116, true } }, { 171 } },
        { { { 17, true }, { 65, true }, { 116, true } }, { 170 } },   // F5 is bound without Control
        { { { 16, true }, { 18, true }, { 66, true } }, { 172 } },
        { { { 16, true }, { 165, true }, { 66, true } }, { 172 } },
        { { { 65, true }, { 67, true }, { 116, true } }, { 171, 171 } },   // every held key, in code order
        { { { 97, true } }, { 172 } },   // the number pad code maps to the framework's number-pad key
        { { { 16, true }, { 17, true } }, {} },
    };
    for (const auto& c : cases)
    {
        juce::StringArray held;
        for (const auto& [code, down] : c.held)
            held.add (juce::String (code) + (down ? "" : " up"));
        EXPECT_EQ (fire (c.held), c.fired) << held.joinIntoString (", ");
    }
}

TEST_F (Hotkeys, TheGlobalListenerHandsOverFreshPressesOfTheKeysItKnows)
{
    Snapshots snapshots;
    HotKeyHandler handler (&snapshots);
    // Starting the tap has no effect until the handler is set running, so the same call is made
    // again after setRunning().
    handler.attemptStartEventTap();
    EXPECT_FALSE (handler.hasEventTap()) << "not running yet";
    handler.setRunning (true);
    handler.attemptStartEventTap();
    ASSERT_TRUE (handler.hasEventTap());

    // Command down hands over 17, and A down adds 65. The repeated A and the two releases hand
    // over nothing, but the releases must be tracked, or 17 and 65 would show up again in the
    // later snapshots.
    keyboard.keyDown (kVK_Command);
    keyboard.keyDown (kVK_ANSI_A);
    keyboard.keyDown (kVK_ANSI_A);   // auto-repeat
    keyboard.keyUp (kVK_ANSI_A);
    keyboard.keyUp (kVK_Command);
    // These keys must neither cause a snapshot of their own nor appear as held in the ones that
    // follow.
    for (const int ignored : { (int) kVK_ANSI_Keypad1, (int) kVK_ANSI_Minus, (int) kVK_CapsLock, (int) kVK_Function, (int) kVK_ANSI_KeypadEnter })
        keyboard.press ((CGKeyCode) ignored);
    // macOS sends this event type when it switches off a tap that was too slow. The two presses
    // after it must still be handed over.
    keyboard.post (kCGEventTapDisabledByTimeout, 0, 0);
    keyboard.keyDown (kVK_RightOption);
    keyboard.keyDown (kVK_F20);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return snapshots.taken.size() >= 4; }));
    // The wait ends at four snapshots, so the loop runs a little longer to let a surplus fifth one
    // show itself.
    test::pumpMessageLoop (20);
    EXPECT_EQ (snapshots.taken.joinIntoString (" | "), "17 | 17+65 | 18 | 18+131");
}

TEST_F (Hotkeys, ARefusedTapIsRetriedEverySecondUntilItIsGranted)
{
    // Set before the registration, because restoring the binding makes the first tap request at
    // once.
    keyboard.setRefusingTaps (true);
    const K f5 (K::F5Key);
    writeMappings (mapping (171, f5));
    manager.RegisterAllCommandsForTarget (&commands);   // a restored binding starts the listener
    ASSERT_NE (manager.getKeyHandler(), nullptr);
    auto& handler = *manager.getKeyHandler();
    EXPECT_FALSE (handler.hasEventTap());
    EXPECT_TRUE (handler.isRetrying());
    EXPECT_EQ (keyboard.tapRequests(), 1);

    // The first request came at 0 ms. Nothing is due at 999 ms, the second goes out at 1000 ms and
    // the third at 2000 ms, which makes 3.
    clock.advance (999);
    EXPECT_EQ (keyboard.tapRequests(), 1);
    clock.advance (1);
    clock.advance (1000);
    EXPECT_EQ (keyboard.tapRequests(), 3);

    keyboard.setRefusingTaps (false);
    // The fourth request, at 3000 ms, is granted and ends the retries, so another 5000 ms leaves
    // the count at 4.
    clock.advance (1000);
    EXPECT_TRUE (handler.hasEventTap());
    EXPECT_FALSE (handler.isRetrying());
    clock.advance (5000);
    EXPECT_EQ (keyboard.tapRequests(), 4);

    // The granted tap works: F5 pressed anywhere invokes its command.
    commands.performed.clear();
    keyboard.press (kVK_F5);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return commands.performed == std::vector<int> { 171 }; }));
}

TEST (KeyMappingEditor, ListsMutesListeningDeviceAndMixerProfilesFirst)
{
    juce::ApplicationCommandManager commandManager;
    Commands a, b, c, d;
    // The categories are registered in an order that is neither the expected one nor alphabetical,
    // so the expected list can come only from the editor's own ordering.
    a.category = "MIC PROFILES";
    b.category = "MIXER PROFILES";
    c.category = "MUTES";
    d.category = "LISTENING DEVICE";
    // JUCE's command manager keeps one entry per id, so four targets sharing the default ids could
    // not show four categories.
    a.ids = { 1 };
    b.ids = { 2 };
    c.ids = { 3 };
    d.ids = { 4 };
    for (auto* target : { &a, &b, &c, &d })
        commandManager.registerAllCommandsForTarget (target);

    OlvexKeyMappingEditorComponent editor (*commandManager.getKeyMappings());
    juce::Component page;   // the list is built once the editor is on a page
    page.addChildComponent (editor);
    const juce::StringArray expected { "MUTES", "LISTENING DEVICE", "MIXER PROFILES", "MIC PROFILES" };
    EXPECT_EQ (editor.getCategoriesInDisplayOrder(), expected);
    EXPECT_EQ (editor.getShownCategories(), expected);

    // The list is rebuilt on every binding change and put in order again.
    commandManager.getKeyMappings()->addKeyPress (2, K ('Q'));
    // The set announces its change asynchronously; without running the loop, the check would see
    // the list from before the rebuild.
    test::pumpMessageLoop (50);
    EXPECT_EQ (editor.getShownCategories(), expected);
}

//==============================================================================
namespace
{
/** The head of the command chain, as the main component is: the profiles list follows it. */
struct ChainHead : juce::ApplicationCommandTarget
{
    explicit ChainHead (MultiDeviceProfilesComponent& l) : list (l) {}
    // With no commands of its own, the head passes each search straight on to the target the list
    // names.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return list.getNextApplicationCommandTarget (nullptr); }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }
    MultiDeviceProfilesComponent& list;
};
} // namespace

TEST (GlobalHotkeys, AKeyPressedInAnotherClientsWindowLoadsTheBoundMixerProfile)
{
    test::OwnXServer server;
    ASSERT_FALSE (server.name().empty()) << "Xvfb did not start";
    // Set before the manager exists, because the tap it starts has to read the keys of this
    // server.
    cgevent::setDisplayName (server.name().c_str());

    test::ManualClock clock;
    test::MixerModels models;
    ProfileCommandIDTestAccess::reset();
    CustomLookAndFeel lnf;
    test::SelectionRecorder selections;
    const auto mixerFolder = ProfileFiles::profilesFolder().getChildFile ("MixerProfiles");
    mixerFolder.createDirectory();
    // Two profiles, so that the key has to pick out the bound one.
    for (const auto* name : { "Stream", "Quiet" })
        mixerFolder.getChildFile (juce::String (name) + ".olvexMixer").replaceWithText ("<DSPData><mixerTree/></DSPData>");

    {
        // The inner block destroys the list and the manager before the check on running readers
        // below. The list gets a pointer to the manager, so the manager is declared first.
        HotkeyAssignmentManager manager;
        MultiDeviceProfilesComponent list (&lnf, &manager);
        list.addMixerProfileSelectionUpdateListener (&selections);
        ChainHead head (list);
        manager.getCommandManager()->setFirstCommandTarget (&head);

        auto& mixer = list.getMixerPanel();
        DeviceProfile* quiet = nullptr;
        for (const auto& row : mixer.getRows())
            if (row->getProfileName() == "Quiet")
                quiet = row.get();
        ASSERT_NE (quiet, nullptr);
        juce::Array<juce::CommandID> ids;
        quiet->getAllCommands (ids);

        // The binding comes from the file when the panel registers its rows again.
        const K ctrlF5 (K::F5Key, M::ctrlModifier, 0);
        writeMappings (mapping (ids[0], ctrlF5));
        mixer.setVisible (false);
        mixer.setVisible (true);
        ASSERT_EQ (manager.getCommandManager()->getKeyMappings()->findCommandForKeyPress (ctrlF5), ids[0]);
        ASSERT_NE (manager.getKeyHandler(), nullptr);
        ASSERT_TRUE (manager.getKeyHandler()->hasEventTap());

        // Another client owns the keyboard focus.
        test::FocusedClient other (server.name());
        ASSERT_TRUE (other.isConnected());

        // Drops the selections made while the panel was set up, so that the count of 1 below
        // belongs to the key press alone.
        selections.mixerSelections.clear();
        // Control goes down before F5 and up after it, so that it is held at the moment F5
        // arrives.
        other.type ("Control_L", true);
        other.type ("F5", true);
        other.type ("F5", false);
        other.type ("Control_L", false);

        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return quiet->isActive(); }, 10'000));
        EXPECT_EQ (selections.mixerSelections.size(), 1u);
        EXPECT_TRUE (other.windowReceivedKeyPress()) << "the keys went to the other window";
        // The head is destroyed before the manager, which must not keep a pointer to it.
        manager.getCommandManager()->setFirstCommandTarget (nullptr);
    }

    EXPECT_EQ (cgevent::runningReaders(), 0) << "the tap's reader stops with the handler";
    cgevent::setDisplayName (nullptr);
}
