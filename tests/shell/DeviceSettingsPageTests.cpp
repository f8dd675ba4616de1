// The device settings frame, its regulatory notice and the Mix Screen's settings page with the
// rename round trip through the name handler.

#include "SettingsTestSupport.h"
#include "ShellTestSupport.h"

#include "common/SettingsFile.h"
#include "shell/LegalRegulatoryDialogComponent.h"
#include "shell/MixScreenSettingsContainer.h"
#include "support/ComponentImages.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{

// Builds a finished single click by hand: pressed and released at the same point and time, without
// a drag. A label opens its editor only if the release lies inside it and no drag took place,
// hence the centre and the final false.
juce::MouseEvent clickIn (juce::Component& c)
{
    const auto at = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
}

// Puts the real page together with a fake name handler and a fake device lookup. A rename leaves
// the page through the handler and returns through the container, which is registered as the
// handler's listener.
struct MixScreenPage : ::testing::Test
{
    MixScreenPage()
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        container.setBounds (0, 0, 1240, 720);
        // On the desktop, so that a click on the name lands inside it.
        container.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        container.setVisible (true);
        // Closes the round trip: without this the handler would still record a rename, but the
        // page would never hear that the name has changed.
        handler->listeners.push_back (&container);
        page().setNameHandler (handler);
        page().setUsbDeviceAccess (&lookup);
    }
    ~MixScreenPage() override { closeAllDialogs(); }

    MixScreenSettingsComponent& page() { return container.getSettingsComponent(); }
    juce::Label& name() { return page().getDeviceNameLabel(); }

    /** Opens the name editor through the pencil or a click on the name. */
    juce::TextEditor* openEditor (bool throughPencil)
    {
        // Both ways call the handler directly, so the editor is already open on return. The label
        // is addressed as a plain component because its own mouseUp is not public.
        if (throughPencil)
            page().buttonClicked (&page().getEditNameButton());
        else
            static_cast<juce::Component&> (name()).mouseUp (clickIn (name()));
        // Null if no editor opened, which is why the tests check it before typing.
        return name().getCurrentTextEditor();
    }

    /** The return key; the editor hands it on asynchronously. */
    void commit (juce::TextEditor& editor)
    {
        // The editor may be gone after this call, so a test must not use the pointer again once it
        // has committed.
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        flushMessages();
    }

    // The look-and-feel, the lookup and the handler are declared before the container that uses
    // them, so they are destroyed after it.
    CustomLookAndFeel lookAndFeel;
    FakeDeviceLookup lookup;
    std::shared_ptr<FakeMixScreenNameHandler> handler = std::make_shared<FakeMixScreenNameHandler>();
    MixScreenSettingsContainer container { &lookAndFeel, nullptr };
};

TEST_F (MixScreenPage, ShowsAPlaceholderUntilTheBarPicksAMixScreenAndNeverRenamesWhenShowing)
{
    EXPECT_EQ (container.getName(), "OLVEXMixScreensettings");
    EXPECT_EQ (name().getText(), "[device name]");
    EXPECT_TRUE (page().getSerialNumberValue().getText().isEmpty());

    container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Desk Screen");
    // The same serial with a new name: the label must follow even though the device has not
    // changed.
    container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Another Name");
    EXPECT_EQ (name().getText(), "Another Name");
    EXPECT_EQ (page().getSerialNumberValue().getText(), "MS0001");
    EXPECT_TRUE (handler->sent.empty()) << "showing a name is not a rename";
    EXPECT_EQ (page().getUsbDeviceAccess(), &lookup);
}

TEST_F (MixScreenPage, RenameGoesThroughTheHandlerAndComesBackOnlyForItsSerial)
{
    container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Desk Screen");
    auto* editor = openEditor (true);
    ASSERT_NE (editor, nullptr);
    // Set without a change message; what counts is the text found when the return key arrives.
    editor->setText ("Stream Deck Left", false);
    commit (*editor);
    EXPECT_EQ (handler->sent, (Lines { "MS0001 Stream Deck Left" }));
    // The new name is displayed after the handler has reported it back for this serial.
    EXPECT_EQ (name().getText(), "Stream Deck Left");
    EXPECT_EQ (page().getDeviceName(), "Stream Deck Left");

    // Neither another serial nor the same one in lower case may change the name: serials are
    // compared exactly.
    container.MixScreenNameChangedActionCallback ("MS0002", "Someone Else");
    container.MixScreenNameChangedActionCallback ("ms0001", "Wrong Case");
    EXPECT_EQ (name().getText(), "Stream Deck Left");

    // Opened by a click this time and committed untouched, so the count of sent names must stay at
    // one.
    editor = openEditor (false);
    ASSERT_NE (editor, nullptr);
    commit (*editor);
    EXPECT_EQ (handler->sent.size(), 1u) << "an unchanged name sends nothing";
}

TEST_F (MixScreenPage, TheNameEditorKeepsToAllowedCharactersAndLengthWhicheverWayItOpens)
{
    for (bool throughPencil : { true, false })
    {
        SCOPED_TRACE (throughPencil ? "pencil" : "single click");
        // The handler lives through both rounds, so the rename of the first must not be counted in
        // the second.
        handler->sent.clear();
        // Also puts the old name back for the second round. Otherwise the pasted text would equal
        // the current name, and an unchanged name is not sent.
        container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Desk Screen");
        auto* editor = openEditor (throughPencil);
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        // A paste keeps the allowed characters (no accented letter, no slashes) up to 32.
        editor->insertTextAtCaret (juce::CharPointer_UTF8 ("Caf\xc3\xa9/Studio \\ {A}-1 !@#$%^&=+[]',. and then far too long"));
        // Dropping the backslash leaves the spaces on both sides of it, hence the double space.
        // The kept text is exactly 32 characters long and ends with the space before "and".
        const juce::String kept ("CafStudio  {A}-1 !@#$%^&=+[]',. ");
        EXPECT_EQ (editor->getText(), kept);
        editor->insertTextAtCaret ("x");
        EXPECT_EQ (editor->getText(), kept) << "a 33rd character has no effect";
        commit (*editor);
        EXPECT_EQ (handler->sent, (Lines { "MS0001 " + kept.toStdString() }));
    }
}

TEST_F (MixScreenPage, AnEmptiedNameIsRefused)
{
    container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Desk Screen");
    // A name of blanks counts as empty, just like no text at all. The editor is opened anew for
    // each, since committing closes it.
    for (auto* emptied : { "", "   " })
    {
        auto* editor = openEditor (true);
        ASSERT_NE (editor, nullptr);
        editor->setText (emptied, false);
        commit (*editor);
        EXPECT_EQ (name().getText(), "Desk Screen");
    }
    EXPECT_TRUE (handler->sent.empty());
    // The stored name is checked as well as the label, so a refusal cannot leave the two
    // different.
    EXPECT_EQ (page().getDeviceName(), "Desk Screen");
}

TEST_F (MixScreenPage, TheVersionShowsFourNumbersOnTheOpenBetaFromTheNextShowing)
{
    // The container is visible since the constructor, so this changes nothing and the version is
    // the one from the first showing.
    container.setVisible (true);
    EXPECT_EQ (page().getAppVersionValue().getText(), "1.4.5");
    // Changed while the page is visible: the text must stay at three numbers until the page has
    // been hidden and shown again.
    SettingsFile::set ("participateInBeta", true);
    EXPECT_EQ (page().getAppVersionValue().getText(), "1.4.5");
    container.setVisible (false);
    container.setVisible (true);
    EXPECT_EQ (page().getAppVersionValue().getText(), "1.4.5.6");
}

TEST_F (MixScreenPage, LayoutFollowsThePageWidthWithOrWithoutAnIcon)
{
    // Width 1240: unit 48.19, circle 80.43 across at 97.99.
    container.setActiveMixScreenUINameAndSerialNumber ("MS0001", "Desk Screen");
    auto& p = page();
    EXPECT_EQ (p.getBounds(), container.getLocalBounds());
    EXPECT_EQ (p.getHeaderLabel().getBounds(), juce::Rectangle<int> (0, 0, 1240, 48));
    ASSERT_NE (p.getDeviceIconButton(), nullptr);
    EXPECT_EQ (p.getDeviceIconButton()->getBounds(), juce::Rectangle<int> (113, 113, 51, 51));
    // Labels sit on their rows (x, centre); a font taller than a row (24 to 16) makes the label
    // taller, not cut, and the next row follows from its lower edge, not the row's.
    auto onRow = [] (juce::Label& l) { return juce::Point<int> (l.getX(), l.getBounds().getCentreY()); };
    // Rows are compared by their centre because the height of a label depends on its font. For the
    // same reason the caption's size is checked only as a minimum.
    EXPECT_EQ (onRow (p.getDeviceNameCaption()), juce::Point<int> (198, 125));
    EXPECT_GE (p.getDeviceNameCaption().getWidth(), 128);
    EXPECT_GE (p.getDeviceNameCaption().getHeight(), (int) p.getDeviceNameCaption().getFont().getHeight());
    EXPECT_EQ (onRow (p.getDeviceNameLabel()), juce::Point<int> (198, 156)) << "below the caption and the pencil";
    EXPECT_EQ (p.getDeviceNameLabel().getWidth(), 241);
    // The pencil follows the caption's right edge, which depends on the width of the text, so the
    // expected x is read from the caption and not fixed.
    EXPECT_EQ (p.getEditNameButton().getBounds(), juce::Rectangle<int> (p.getDeviceNameCaption().getRight(), 118, 19, 19));
    EXPECT_EQ (onRow (p.getDeviceInfoHeading()), juce::Point<int> (138, 218));
    EXPECT_EQ (onRow (p.getSerialNumberCaption()), juce::Point<int> (140, 247));
    EXPECT_EQ (onRow (p.getAppVersionCaption()), juce::Point<int> (140, 276));
    const int valuesX = p.getEditNameButton().getRight();   // values start at the pencil's right edge
    EXPECT_EQ (onRow (p.getSerialNumberValue()), juce::Point<int> (valuesX, 247));
    EXPECT_EQ (onRow (p.getAppVersionValue()), juce::Point<int> (valuesX, 276));
    EXPECT_EQ (p.getAppVersionCaption().getRight(), valuesX) << "a caption's box ends where the values begin";
    const std::vector<juce::Component*> parts { &p.getDeviceNameCaption(), &p.getDeviceNameLabel(), &p.getEditNameButton(),
                                                &p.getDeviceInfoHeading(), &p.getSerialNumberCaption(), &p.getAppVersionCaption(),
                                                &p.getSerialNumberValue(), &p.getAppVersionValue(), &p.getLegalButton() };
    // Compares each pair once, by starting the inner loop behind the outer index. The fixed
    // positions alone would not show a label grown into its neighbour.
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE (parts[i]->getBounds().intersects (parts[j]->getBounds())) << parts[i]->getName() << " / " << parts[j]->getName();
    EXPECT_EQ (p.getLegalButton().getY(), 263);
    EXPECT_EQ (p.getLegalButton().getHeight(), 24);
    // Four circle widths of 80, the 80.43 cut to whole pixels, to the right of the heading.
    EXPECT_EQ (p.getLegalButton().getX(), 4 * 80 + p.getDeviceInfoHeading().getRight());
    EXPECT_NEAR (p.getBottomOfDeviceArea(), 400.0f, 0.01f);
    EXPECT_NEAR (p.getSerialNumberCaption().getFont().getHeight(), 24.1f, 0.01f);

    // The same page without an icon: everything else stays where it was.
    MixScreenSettingsComponent bare (&lookAndFeel);
    // Set up without the container, which supplies the icon on the other page.
    bare.initializeComponents (nullptr);
    bare.setSerialNumberAndName ("MS0001", "Desk Screen");
    bare.setBounds (container.getLocalBounds());
    // Children are paired by index, so the comparison holds only while both pages add their common
    // parts in the same order.
    for (int i = 0; i < bare.getNumChildComponents(); ++i)
        EXPECT_EQ (bare.getChildComponent (i)->getBounds(), p.getChildComponent (i)->getBounds()) << bare.getChildComponent (i)->getName();

    saveSnapshot (renderComponent (container, 1240, 720), "settings_mix_screen_page");
}

TEST_F (MixScreenPage, TheLegalButtonOpensTheRegulatoryNoticeWhichOkCloses)
{
    // The container moves from the desktop into this parent. The parent is local and goes first,
    // but it does not own the container, which remains a member of the fixture.
    juce::Component parent;
    parent.setBounds (0, 0, 1400, 750);
    parent.addAndMakeVisible (container);
    page().getLegalButton().triggerClick();
    // The click is delivered by the message loop, so the test waits until the window can be found.
    ASSERT_TRUE (runMessageLoopUntil ([] { return findDialog (LegalRegulatoryDialogComponent::title) != nullptr; }));
    auto* notice = findDialogContent<LegalRegulatoryDialogComponent>();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getWidth(), 930);
    EXPECT_EQ (notice->getHeight(), 310);
    EXPECT_TRUE (notice->getTextLabel().getText().endsWith ("\nCAN ICES-3 (B)/NMB-3(B)"));
    // The button takes a third of the width, 930 / 3 = 310, and is centred: (930 - 310) / 2 is 310
    // again.
    EXPECT_EQ (notice->getOkButton().getBounds(), juce::Rectangle<int> (310, 232, 310, 46));
    saveSnapshot (renderComponent (*notice, 930, 310), "settings_legal_notice");

    // Closing is delivered by messages too, and the window counts as closed once it can no longer
    // be found by its title.
    notice->getOkButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([] { return findDialog (LegalRegulatoryDialogComponent::title) == nullptr; }));

    LegalRegulatoryDialogComponent loose (&lookAndFeel);
    loose.buttonClicked (&loose.getOkButton());   // outside a dialog window: nothing to close
}

} // namespace
} // namespace olvex::test
