// The hearing-profile picker: the list of saved results files, selection, rename, delete, view,
// a new calibration, its drop-down list and what happens when the picker or the list is gone.

#include "common/HearingAssessmentResults.h"
#include "common/HearingTestState.h"
#include "headphonepages/BinauralProfileMenu.h"
#include "headphonepages/HeadsetHearingCurvePanel.h"
#include "headphonepages/HearingProfileDialogs.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "ui/UiTestHelpers.h"

#include "../micpages/VoiceEqTestSupport.h"

#include <gtest/gtest.h>

using namespace olvex::test;

namespace
{
/** Dialogs that record what the picker asked for; "View" succeeds for the names in `viewable`. */
struct RecordingDialogs : HearingProfileDialogs
{
    // Counts the call and keeps the host it was given, so a test can compare that pointer with its
    // own device slot. No wizard window opens.
    void startNewProfile (std::shared_ptr<HeadsetParameterInterface> host) override
    {
        ++wizards;
        wizardHost = std::move (host);
    }
    // The request is stored as "device/file" before the answer is worked out, so a refused view is
    // recorded too. Returning false is what makes the picker raise its "Show Results Failed"
    // alert.
    bool viewProfile (const juce::String& deviceName, const juce::String& fileName) override
    {
        viewed.add (deviceName + "/" + fileName);
        return viewable.contains (fileName);
    }

    int wizards = 0;
    std::shared_ptr<HeadsetParameterInterface> wizardHost;
    juce::StringArray viewed, viewable;
};

// Keeps the reported names in order of arrival. An empty string in the list means the picker went
// to "None", so the tests can tell that apart from no report at all.
struct RecordingListener : HeadsetHearingCurvePanel::Listener
{
    void hearingCurveProfileChanged (const juce::String& fileName) override { names.add (fileName); }
    juce::StringArray names;
};

// Builds a mouse event by hand, so a test can call a component's mouse handlers directly without
// moving the real pointer. The position doubles as the mouse-down position and the event counts as
// one click with no drag.
juce::MouseEvent clickAt (juce::Component& c, juce::Point<int> pos, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, pos.toFloat(), now, 1, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
// The left button is down here as well, so the list has to notice the control key before it treats
// the press as an ordinary pick of the row.
const juce::ModifierKeys controlClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

/** The centre of a row of the list. */
juce::Point<int> rowCentre (int row) { return { 90, BinauralProfileMenu::margin + row * BinauralProfileMenu::rowHeight + 11 }; }

// Joins text and id, as in "None=1", so that one comparison covers the order, the names and the
// ids. Ids begin at 1 because a JUCE combo box uses 0 for "nothing selected".
juce::StringArray comboItems (juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i) + "=" + juce::String (combo.getItemId (i)));
    return items;
}

// Gives null both when nothing is modal and when the modal component on top is of another type, so
// callers can poll it until the window they want appears.
template <typename T>
T* modal()
{
    return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent());
}

/** Waits for the modal alert and answers it; its title and text. */
juce::String takeAlert()
{
    // Set inside the wait's condition, so the pointer that ended the wait is the one used
    // afterwards. After three seconds without an alert the text "no alert" is returned, which
    // makes the caller's comparison fail readably.
    juce::AlertWindow* alert = nullptr;
    if (! runMessageLoopUntil ([&] { return (alert = modal<juce::AlertWindow>()) != nullptr; }, 3000))
        return "no alert";
    // Copied before the alert is dismissed, since the window may be deleted once its modal state
    // ends.
    const auto said = alert->getDescription(); // "title. text"
    alert->exitModalState (0);
    // Waits until the alert is no longer modal, so that a later search for a modal window can't
    // find this one again.
    runMessageLoopUntil ([] { return modal<juce::AlertWindow>() == nullptr; }, 3000);
    return said;
}

// Holds what the picker refers to: look and feel, listener, device slot and dialogs. Tests create
// their pickers as local variables, so those are destroyed before these members are.
struct Picker : ::testing::Test
{
    Picker() { HearingProfileDialogs::install (&dialogs); }
    // The body runs before the members are destroyed, so the installed pointer is cleared while
    // `dialogs` still exists. The saved-profile callback is global and would otherwise carry over
    // into the next test. The short pump lets dismissed menus finish closing.
    ~Picker() override
    {
        HearingProfileDialogs::install (nullptr);
        olvex::hearingTest::onProfileSaved = nullptr;
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessageLoop (20);
    }

    juce::File folder() const { return HearingAssessmentResults::getDeviceSaveDirectory ("OLVEX Headset"); }
    // Adds to what is already in the folder; files from earlier calls stay. The content holds no
    // results, so whether a file can be viewed is decided by `viewable`, not by what is written
    // here. A failed assertion leaves this helper but not the calling test.
    void files (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            ASSERT_TRUE (folder().getChildFile (name).replaceWithText ("<results/>"));
    }
    // The picker reads the folder while it is built, so files made beforehand are listed without a
    // refresh. It follows the `device` slot itself, which lets a test swap the device later. The
    // caller owns the picker and can destroy it early with reset().
    std::unique_ptr<HeadsetHearingCurvePanel> make()
    {
        auto p = std::make_unique<HeadsetHearingCurvePanel> (&shared.lnf, &listener, device);
        p->setBounds (0, 0, 183, 100);
        return p;
    }
    /** Opens the rename dialog for the file, types the name and presses Rename. */
    void rename (HeadsetHearingCurvePanel& p, const juce::String& file, const juce::String& typed)
    {
        // The dialog is waited for with the message loop running, since it need not be up when
        // this call returns.
        p.performRenameProfile (file);
        juce::DialogWindow* window = nullptr;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return (window = modal<juce::DialogWindow>()) != nullptr; }, 3000)) << "waited for the dialog";
        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), 360);
        EXPECT_EQ (content->getHeight(), 206);
        juce::TextEditor* editor = nullptr;
        juce::TextButton* renameButton = nullptr;
        // The editor is found by its type and the button by its caption, so changing the caption
        // "Rename" would make the assertion on the button fail.
        for (auto* child : content->getChildren())
        {
            if (auto* e = dynamic_cast<juce::TextEditor*> (child))
                editor = e;
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Rename")
                renameButton = b;
        }
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (renameButton, nullptr);
        // The extension is hidden from the user: for "x.xml" the editor starts with "x", and the
        // typed name is likewise given without it.
        EXPECT_EQ (editor->getText(), juce::File (file).getFileNameWithoutExtension());
        editor->setText (typed);
        // Becomes null when the window is deleted. Waiting for that, rather than for the window to
        // be hidden, means the dialog is really finished when the caller looks at the files.
        juce::Component::SafePointer<juce::DialogWindow> alive (window);
        // triggerClick posts the click as a message, so nothing happens until the loop below runs.
        renameButton->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return alive == nullptr; }, 3000)) << "waited for the dialog to close";
    }

    SharedLookAndFeel shared;
    RecordingDialogs dialogs;
    RecordingListener listener;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    // The picker sees this variable, not a copy of it: assigning another host or null here changes
    // what an existing picker works on.
    std::shared_ptr<HeadsetParameterInterface> device = headset;
};
} // namespace

TEST_F (Picker, ListsTheFamilysXmlFilesByNameIgnoringCase)
{
    // Created out of order and in mixed case. A plain character sort would also put "A" first, but
    // the lower-case names around it still have to follow in alphabetical order.
    files ({ "b.xml", "A.xml", "c.xml" });
    // A file with another extension and an XML file one folder down: neither may show up, so the
    // search filters by extension and doesn't descend.
    folder().getChildFile ("notes.txt").replaceWithText ("x");
    folder().getChildFile ("sub").createDirectory();
    folder().getChildFile ("sub/d.xml").replaceWithText ("x");
    auto p = make();
    // Row 0 is "None" with id 1, so a file at index i of the sorted list has id i + 2: "b.xml" at
    // index 1 gets 3.
    EXPECT_EQ (comboItems (p->getComboBox()), juce::StringArray ({ "None=1", "A=2", "b=3", "c=4" }));
    EXPECT_EQ (p->getFileNames(), juce::StringArray ({ "A.xml", "b.xml", "c.xml" }));
    EXPECT_EQ (p->getComboBox().getSelectedId(), 1);
    EXPECT_TRUE (listener.names.isEmpty()) << "building the list tells nobody";

    // The folder follows the host behind the device slot.
    struct Case
    {
        std::shared_ptr<HeadsetParameterInterface> device;
        juce::String family;
    };
    const Case cases[] = {
        { std::make_shared<RecordingHeadset> (HeadphoneEQHost::Studio), "OLVEX Studio" },
        { std::make_shared<RecordingHeadset> (HeadphoneEQHost::Mic), "OLVEX Mic" },
        { std::make_shared<RecordingHeadset> (HeadphoneEQHost::Headset), "OLVEX Headset" },
        { nullptr, "" },
    };
    // The same picker is asked again after each swap without being rebuilt, so the folder has to
    // be worked out from the current device at the time of the call.
    for (const auto& c : cases)
    {
        device = c.device;
        EXPECT_EQ (p->getProfileFolder(), HearingAssessmentResults::getDeviceSaveDirectory (c.family)) << c.family;
    }
    // Without a device the picker looks in the base folder. The files made above lie one level
    // lower, in the family's own folder, so the list shrinks to "None".
    device = nullptr;
    p->refreshProfileList();
    EXPECT_EQ (comboItems (p->getComboBox()), juce::StringArray ({ "None=1" })) << "the base folder holds only family folders";
}

TEST_F (Picker, SelectionByFileNameSurvivesRebuildsAndFallsBackToNone)
{
    files ({ "b.xml", "c.xml" });
    auto p = make();
    // The ids are None 1, b 2 and c 3 at this point, so c has id 3 until another file sorts before
    // it.
    p->setSelectionToFile ("c.xml");
    EXPECT_EQ (p->getComboBox().getText(), "c");
    p->setSelectionToFile ("c.xml");
    EXPECT_EQ (listener.names, juce::StringArray ({ "c.xml" })) << "an unchanged selection tells nobody";

    // "a.xml" sorts first and pushes c from id 3 to id 4. Restoring the old id would select b, so
    // the rebuild has to find the selection again by file name.
    files ({ "a.xml" });
    p->refreshProfileList();
    EXPECT_EQ (p->getComboBox().getSelectedId(), 4) << "c moved down a place and stays selected";
    EXPECT_EQ (p->getSelectedFileName(), "c.xml");

    folder().getChildFile ("c.xml").deleteFile();
    // Hidden first because showing a component that is already visible changes nothing, and the
    // list would not be read again.
    p->setVisible (false);
    p->setVisible (true); // shown: the list is read again
    EXPECT_EQ (p->getComboBox().getSelectedId(), 1) << "its file is gone";
    EXPECT_EQ (listener.names.size(), 1) << "a rebuild tells nobody";

    // Three calls, two reports: b is new, "missing.xml" falls back to "None" and reports an empty
    // name, and "B.xml" also matches nothing but "None" is already selected by then.
    p->setSelectionToFile ("b.xml");
    p->setSelectionToFile ("missing.xml");
    p->setSelectionToFile ("B.xml"); // names compare exactly
    EXPECT_EQ (listener.names, juce::StringArray ({ "c.xml", "b.xml", "" }));
    EXPECT_EQ (p->getComboBox().getSelectedId(), 1);
}

TEST_F (Picker, RenameMovesTheFileAndKeepsTheSelection)
{
    files ({ "x.xml", "other.xml", "taken.xml" });
    auto p = make();
    p->setSelectionToFile ("x.xml");
    // The typed name has no extension; ".xml" is added. The selected profile is the one renamed,
    // so the listener is told the new file name.
    rename (*p, "x.xml", "y");
    EXPECT_FALSE (folder().getChildFile ("x.xml").exists());
    EXPECT_TRUE (folder().getChildFile ("y.xml").existsAsFile());
    EXPECT_EQ (p->getSelectedFileName(), "y.xml");
    EXPECT_EQ (listener.names, juce::StringArray ({ "x.xml", "y.xml" }));

    // Another profile: the list changes, the selection and the listener do not.
    rename (*p, "other.xml", "a/b");
    EXPECT_TRUE (folder().getChildFile ("a_b.xml").existsAsFile()) << "separators become underscores";
    EXPECT_EQ (p->getFileNames(), juce::StringArray ({ "a_b.xml", "taken.xml", "y.xml" }));
    EXPECT_EQ (listener.names.size(), 2);

    // The second name differs from the file's own name just in case, so it must not be taken for a
    // clash with another profile.
    rename (*p, "a_b.xml", "  ");
    rename (*p, "a_b.xml", "A_B");
    EXPECT_TRUE (folder().getChildFile ("a_b.xml").existsAsFile()) << "blank, or the same file in other letters: nothing";

    // The target exists, so the rename dialog closes first and the refusal arrives as a separate
    // alert, which has to be answered before the next step.
    rename (*p, "y.xml", "taken");
    EXPECT_EQ (takeAlert(), "Rename Failed. A profile named \"taken\" already exists.");
    EXPECT_TRUE (folder().getChildFile ("y.xml").existsAsFile());
    EXPECT_EQ (p->getSelectedFileName(), "y.xml");
    EXPECT_EQ (listener.names.size(), 2);

    p->performRenameProfile ("gone.xml");
    // Gives a dialog that opens late the time to appear, so that finding none means something.
    pumpMessageLoop (20);
    EXPECT_EQ (modal<juce::DialogWindow>(), nullptr) << "no dialog for a file that is not there";
}

TEST_F (Picker, ARenameAnsweredAfterThePickerIsGoneDoesNothing)
{
    files ({ "x.xml" });
    auto p = make();
    p->performRenameProfile ("x.xml");
    juce::DialogWindow* window = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (window = modal<juce::DialogWindow>()) != nullptr; }, 3000));
    // The picker goes while its dialog is still open. The dialog lives on and can still be
    // answered, so its answer must not reach into the destroyed picker.
    p.reset();
    for (auto* child : window->getContentComponent()->getChildren())
        if (auto* e = dynamic_cast<juce::TextEditor*> (child))
        {
            e->setText ("y");
            // Return answers the dialog as a press of its button would, with a new and valid name
            // in the editor. With the picker alive this would rename the file.
            e->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
    ASSERT_TRUE (runMessageLoopUntil ([] { return modal<juce::DialogWindow>() == nullptr; }, 3000));
    EXPECT_TRUE (folder().getChildFile ("x.xml").existsAsFile());
}

TEST_F (Picker, DeleteViewAndNewFromTheList)
{
    files ({ "keep.xml", "x.xml" });
    auto p = make();
    p->setSelectionToFile ("x.xml");

    // Delete the selected profile: "None", and the listener hears an empty name.
    p->showProfilePopup();
    // The open list is a box around the menu; the menu itself is the box's first child, which is
    // why the tests cast that child.
    auto* box = p->getOpenList();
    ASSERT_NE (box, nullptr);
    auto* list = dynamic_cast<BinauralProfileMenu*> (box->getChildComponent (0));
    ASSERT_NE (list, nullptr);
    // Calls the handler with the menu's answer instead of opening a real popup. Row 0 is "None"
    // and row 1 is "keep.xml", so row 2 is the selected "x.xml".
    list->contextMenuChosen (2, BinauralProfileMenu::deleteItem);
    EXPECT_FALSE (folder().getChildFile ("x.xml").exists());
    EXPECT_EQ (p->getComboBox().getSelectedId(), 1);
    EXPECT_EQ (listener.names, juce::StringArray ({ "x.xml", "" }));
    EXPECT_EQ (p->getFileNames(), juce::StringArray ({ "keep.xml" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->getOpenList() == nullptr; }, 3000)) << "a choice closes the list";

    // View: the dialog when the file has results, else the picker says so.
    dialogs.viewable.add ("keep.xml");
    p->showProfilePopup();
    // Looked up again for each opening, because the list closed by the previous choice is gone and
    // its pointer with it.
    list = dynamic_cast<BinauralProfileMenu*> (p->getOpenList()->getChildComponent (0));
    list->contextMenuChosen (1, BinauralProfileMenu::viewItem);
    EXPECT_EQ (dialogs.viewed, juce::StringArray ({ "OLVEX Headset/keep.xml" }));
    // "empty.xml" sorts before "keep.xml" and takes over row 1. It isn't in `viewable`, so the
    // same row and the same menu item now lead to the failure alert.
    files ({ "empty.xml" });
    p->refreshProfileList();
    p->showProfilePopup();
    list = dynamic_cast<BinauralProfileMenu*> (p->getOpenList()->getChildComponent (0));
    list->contextMenuChosen (1, BinauralProfileMenu::viewItem);
    EXPECT_EQ (dialogs.viewed[1], "OLVEX Headset/empty.xml");
    EXPECT_EQ (takeAlert(), "Show Results Failed. This profile does not contain valid calibration results.");
    EXPECT_EQ (listener.names.size(), 2) << "viewing selects nothing";

    // New: the wizard for the page's device, and a saved profile selects itself.
    p->getNewButton().mouseDown (clickAt (p->getNewButton(), { 5, 5 }, leftButton));
    // The button acts on the press itself: no release is sent before the wizard is counted.
    EXPECT_EQ (dialogs.wizards, 1);
    EXPECT_EQ (dialogs.wizardHost, device);
    ASSERT_TRUE (olvex::hearingTest::onProfileSaved != nullptr);
    // The file appears after the picker last read the folder, so the callback has to rebuild the
    // list before it can select the new name.
    files ({ "fresh.xml" });
    olvex::hearingTest::onProfileSaved ("fresh.xml");
    EXPECT_EQ (p->getSelectedFileName(), "fresh.xml");
    EXPECT_EQ (listener.names.strings.getLast(), "fresh.xml");

    // The global callback outlives the picker and is called on purpose afterwards. "keep.xml"
    // exists, so a callback still at work would add a fourth name after "x.xml", the empty one and
    // "fresh.xml".
    p.reset();
    olvex::hearingTest::onProfileSaved ("keep.xml"); // the picker is gone: nothing
    EXPECT_EQ (listener.names.size(), 3);
}

TEST_F (Picker, TheListMarksTheSelectionAndPicksARow)
{
    files ({ "b.xml", "a.xml" });
    auto p = make();
    p->setSelectionToFile ("b.xml");
    p->getComboBox().showPopup(); // as the combo's own click does: read again, then our list
    auto* box = p->getOpenList();
    ASSERT_NE (box, nullptr);
    auto* list = dynamic_cast<BinauralProfileMenu*> (box->getChildComponent (0));
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getDisplayNames(), juce::StringArray ({ "None", "a", "b" }));
    // Rows count from 0 with "None" on top, so the selected "b" is row 2 although its combo id is
    // 3.
    EXPECT_EQ (list->getSelectedRow(), 2);
    EXPECT_EQ (list->getWidth(), 180);
    // Three rows of 22 pixels plus a margin of 4 above and below make 74.
    EXPECT_EQ (list->getHeight(), 3 * 22 + 8);
    saveSnapshot (renderComponent (*list, list->getWidth(), list->getHeight()), "hearing_curve_picker_list");

    struct Case
    {
        int y, row;
    };
    // Checks both sides of the row edges. Row 0 covers y 4 to 25 and row 1 starts at 26; the last
    // row ends at 4 + 3 * 22 - 1 = 69, so 3 and 70 fall in the margins and give -1.
    for (auto c : { Case { 3, -1 }, Case { 4, 0 }, Case { 25, 0 }, Case { 26, 1 }, Case { 69, 2 }, Case { 70, -1 } })
        EXPECT_EQ (list->rowAt (c.y), c.row) << c.y;
    list->mouseMove (clickAt (*list, rowCentre (1), {}));
    EXPECT_EQ (list->getHoverRow(), 1);
    list->mouseExit (clickAt (*list, { -5, -5 }, {}));
    EXPECT_EQ (list->getHoverRow(), -1);

    // The popup menu: never on "None"; on a profile row it opens.
    list->mouseDown (clickAt (*list, rowCentre (0), rightButton));
    // A menu may open late, so the loop runs briefly before its absence is checked.
    // dismissAllActiveMenus returns whether there was a menu to dismiss, which makes it usable as
    // the test.
    pumpMessageLoop (20);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu on None";
    list->mouseDown (clickAt (*list, rowCentre (1), controlClick));
    // The condition closes the menu in the same call that detects it, so nothing is left open when
    // the wait ends.
    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000)) << "waited for the menu";
    EXPECT_EQ (p->getOpenList(), box) << "a dismissed menu leaves the list open";

    list->mouseDown (clickAt (*list, rowCentre (1), leftButton));
    EXPECT_EQ (p->getSelectedFileName(), "a.xml");
    EXPECT_EQ (listener.names, juce::StringArray ({ "b.xml", "a.xml" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->getOpenList() == nullptr; }, 3000)) << "waited for the list to close";
    // A combo box that still believes its popup is open doesn't open it on the next click, so
    // closing our own list has to reset that state.
    EXPECT_FALSE (p->getComboBox().isPopupActive());

    // With "None" selected the mark is on "None".
    p->setSelectionToFile ({});
    p->showProfilePopup();
    list = dynamic_cast<BinauralProfileMenu*> (p->getOpenList()->getChildComponent (0));
    EXPECT_EQ (list->getSelectedRow(), 0);
}

TEST_F (Picker, ChoicesArrivingAfterThePickerOrTheListIsGoneDoNothing)
{
    files ({ "a.xml", "b.xml" });
    auto p = make();
    p->showProfilePopup();
    // Watches the list without owning it and turns null when the list is deleted, which is how the
    // test sees it close.
    juce::Component::SafePointer<BinauralProfileMenu> list (dynamic_cast<BinauralProfileMenu*> (p->getOpenList()->getChildComponent (0)));
    ASSERT_NE (list, nullptr);
    // The callbacks a context menu would copy, kept past the picker's end.
    auto onRow = list->onRowClicked;
    // Copied while the picker is alive. Each copy has to find out for itself that the picker has
    // gone, as nothing can clear it from outside.
    auto onDelete = list->onDelete;
    auto onClosed = list->onClosed;
    p.reset();
    // With a live picker, row 1 would select "a.xml" and the next call would delete it. The file
    // and the empty listener list below show that neither took effect.
    onRow (1);
    onDelete ("a.xml");
    onClosed();
    EXPECT_TRUE (folder().getChildFile ("a.xml").existsAsFile());
    EXPECT_TRUE (listener.names.isEmpty());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return list == nullptr; }, 3000)) << "the list closes with the picker";

    // A context-menu answer after the list is gone: the menu's callback finds nothing to call.
    auto p2 = make();
    p2->showProfilePopup();
    list = dynamic_cast<BinauralProfileMenu*> (p2->getOpenList()->getChildComponent (0));
    // Asks for the context menu and then dismisses the list at once, so the menu's answer arrives
    // when the list it belongs to no longer exists.
    list->mouseDown (clickAt (*list, rowCentre (1), rightButton));
    p2->getOpenList()->dismiss();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return list == nullptr; }, 3000));
    juce::PopupMenu::dismissAllActiveMenus(); // answers 0 to a callback with nothing left
    pumpMessageLoop (20);
    EXPECT_TRUE (folder().getChildFile ("a.xml").existsAsFile());
}

TEST_F (Picker, FramedAndUnframedLayout)
{
    auto p = make();
    struct Case
    {
        bool framed;
        int w, h;
        juce::Rectangle<int> caption, button, combo;
    };
    // The button and combo form a block of 22 + 6 + 22 = 50, centred below the caption, which ends
    // at 18. At height 100 that gives 18 + (82 - 50) / 2 = 34. At height 10 the space is -8,
    // giving 18 - 29 = -11: the block overflows instead of shrinking. Widths lose 10 on either
    // side and stop at 0.
    const Case cases[] = {
        { true, 183, 100, { 0, 3, 183, 15 }, { 10, 34, 81, 22 }, { 10, 62, 163, 22 } },
        { true, 183, 10, { 0, 3, 183, 7 }, { 10, -11, 81, 22 }, { 10, 17, 163, 22 } },
        { false, 183, 100, {}, { 10, 25, 81, 22 }, { 10, 53, 163, 22 } },
        { false, 10, 40, {}, { 10, -5, 0, 22 }, { 10, 23, 0, 22 } },
    };
    for (const auto& c : cases)
    {
        // The framed cases have to come first, because the frame can't be switched back on for the
        // same picker.
        if (! c.framed)
            p->setFramed (false);
        p->setSize (c.w, c.h);
        if (c.framed)
        {
            EXPECT_EQ (p->getCaption().getBounds(), c.caption) << c.w << "x" << c.h;
        }
        EXPECT_EQ (p->getNewButton().getBounds(), c.button) << c.framed << " " << c.w << "x" << c.h;
        EXPECT_EQ (p->getComboBox().getBounds(), c.combo) << c.framed << " " << c.w << "x" << c.h;
    }
    EXPECT_FALSE (p->getCaption().isVisible());
    p->setFramed (true);
    EXPECT_FALSE (p->isFramed()) << "framing is only ever switched off";

    // A second picker is needed for the framed picture, since the first has lost its frame for
    // good.
    files ({ "Morning.xml" });
    auto shown = make();
    shown->setSelectionToFile ("Morning.xml");
    saveSnapshot (renderComponent (*shown, 183, 100), "hearing_curve_picker");
    shown->setFramed (false);
    saveSnapshot (renderComponent (*shown, 183, 100), "hearing_curve_picker_unframed");
}
