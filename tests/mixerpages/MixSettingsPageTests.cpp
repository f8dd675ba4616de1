// The Mix settings page: one page for every Mix, showing the Mix chosen last, renaming through the
// Mix name handler and following renames of its Mix made anywhere.
#include "MixerPagesTestSupport.h"

#include "mixerpages/MixSettingsContainer.h"

using namespace olvex::test;

namespace
{
/** The name handler's broadcast: every rename reaches each listener, in order. */
struct MixRenames : IMixNameChangeActionBroadcaster
{
    // Delivers within the call, so the page that sends a rename gets it back through its container
    // before this returns. The loop runs over the live list, so a listener must not add or remove
    // entries from its callback.
    void sendMixNameChangeAction (const juce::String& serial, const juce::String& name) override
    {
        sent.add (serial + " " + name);
        for (auto* l : listeners)
            l->MixNameChangedActionCallback (serial, name);
    }
    juce::StringArray sent;
    // Not owned: the fixture fills it with its container and its other listener.
    std::vector<IMixNameChangeActionListener*> listeners;
};

/** Another Mix-name listener (the bar, the profiles, the mixing page). */
struct OtherListener : IMixNameChangeActionListener
{
    // Uses the same "serial name" form as the broadcaster's log, so both can be compared with one
    // string.
    void MixNameChangedActionCallback (const juce::String& serial, const juce::String& name) override { heard.add (serial + " " + name); }
    juce::StringArray heard;
};

// Builds the container after the base's setup and destroys it before the base's teardown. The
// container and the broadcaster must both be wired, as the page sends renames through one and
// hears them through the other.
class MixSettingsPage : public MixerPagesTest
{
protected:
    void SetUp() override
    {
        MixerPagesTest::SetUp();
        container = std::make_unique<MixSettingsContainer> (&look, nullptr);
        container->setBounds (0, 0, 1240, 720);
        // JUCE gives keyboard focus only to a component that is showing, so the name editor needs
        // a real window and a visible container.
        container->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        container->setVisible (true);
        renames->listeners = { container.get(), &other };
        page().setNameHandler (renames);
    }
    void TearDown() override
    {
        container.reset();
        MixerPagesTest::TearDown();
    }

    MixSettingsComponent& page() { return container->getSettingsPage(); }
    juce::Label& name() { return page().getDeviceNameLabel(); }

    /** Types a name into the editor the pencil opens and commits it with the return key. */
    void rename (const juce::String& text)
    {
        page().buttonClicked (&page().getEditNameButton());
        auto* editor = name().getCurrentTextEditor();
        // The label has an editor only while it is being edited, so null means the click did not
        // open it. A failed ASSERT leaves just this helper, and the calling test runs on.
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        bool done = false;
        // Queued behind whatever the commit posted, so once it has run, those earlier messages
        // have been handled too.
        juce::MessageManager::callAsync ([&done] { done = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&done] { return done; }, 2000));
    }

    std::shared_ptr<MixRenames> renames = std::make_shared<MixRenames>();
    OtherListener other;
    std::unique_ptr<MixSettingsContainer> container;
};
} // namespace

// Checks the page's fixed form and picture, then that its visibility follows the container's.
TEST_F (MixSettingsPage, TheMixsFormOfTheSettingsPageWithItsPicture)
{
    EXPECT_EQ (container->getName(), "OLVEXMixsettings");
    EXPECT_EQ (page().getPageTitle(), "OLVEX Mix");
    EXPECT_EQ (page().getHardwareType(), HardwareType::Mix);
    EXPECT_EQ (page().getBounds(), container->getLocalBounds());
    EXPECT_TRUE (page().isVisible());

    auto* icon = page().getDeviceIconButton();
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (icon->getName(), "mixerIcon");
    EXPECT_EQ (icon->getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_TRUE (icon->isVisible());
    ASSERT_NE (icon->getNormalImage(), nullptr);
    const auto box = icon->getNormalImage()->getDrawableBounds();
    EXPECT_NEAR (box.getWidth(), 27.88f, 0.01f);
    EXPECT_NEAR (box.getHeight(), 25.96f, 0.01f);

    container->setActiveMixUINameAndSerialNumber ("0000000000402", "Desk Mix");
    saveSnapshot (renderComponent (*container, 1240, 720), "mix_settings_page");

    // Hidden with its container, and shown again with it.
    container->setVisible (false);
    // isVisible gives a component's own flag, not its parent's, so the container has to pass the
    // change on for this to hold.
    EXPECT_FALSE (page().isVisible());
    container->setVisible (true);
    EXPECT_TRUE (page().isVisible());
}

TEST_F (MixSettingsPage, ARenameReachesTheOtherListenersAndComesBackForItsOwnSerialOnly)
{
    container->setActiveMixUINameAndSerialNumber ("0000000000402", "Desk Mix");
    EXPECT_TRUE (renames->sent.isEmpty()) << "showing a Mix is not a rename";

    rename ("Left Hand");
    // Exactly one entry: the rename coming back to the page must not be sent out a second time.
    EXPECT_EQ (renames->sent, juce::StringArray ("0000000000402 Left Hand"));
    EXPECT_EQ (other.heard, juce::StringArray ("0000000000402 Left Hand"));
    EXPECT_EQ (name().getText(), "Left Hand");
    EXPECT_EQ (page().getDeviceName(), "Left Hand");

    // Renames made elsewhere: another Mix's, or a serial differing in case, leave the page; its own shows at once.
    container->MixNameChangedActionCallback ("0000000000403", "Other Mix");
    // Differs from the shown serial in its last character only, so the whole serial has to match.
    container->MixNameChangedActionCallback ("000000000040X", "Wrong Serial");
    EXPECT_EQ (name().getText(), "Left Hand");
    // Calls the container directly, past the broadcaster, as a rename from elsewhere would arrive.
    container->MixNameChangedActionCallback ("0000000000402", "From The Profiles");
    EXPECT_EQ (name().getText(), "From The Profiles");
    EXPECT_EQ (page().getSerialNumberValue().getText(), "0000000000402");
}

TEST_F (MixSettingsPage, ASecondMixChosenInTheBarReplacesSerialAndNameOnTheSamePage)
{
    // The address is kept to show that choosing another Mix refills the same page and does not
    // build a new one.
    auto* shownPage = &page();
    container->setActiveMixUINameAndSerialNumber ("0000000000402", "Desk Mix");
    container->setActiveMixUINameAndSerialNumber ("0000000000403", "Shelf Mix");
    EXPECT_EQ (&page(), shownPage);
    EXPECT_EQ (page().getSerialNumberValue().getText(), "0000000000403");
    EXPECT_EQ (name().getText(), "Shelf Mix");

    rename ("Renamed Shelf");
    EXPECT_EQ (renames->sent, juce::StringArray ("0000000000403 Renamed Shelf")) << "the rename names the Mix shown";
    // The Mix shown before no longer counts, so its rename must leave the label alone.
    container->MixNameChangedActionCallback ("0000000000402", "Old One Renamed");
    EXPECT_EQ (name().getText(), "Renamed Shelf");
}

TEST_F (MixSettingsPage, AnEmptiedNameIsRefused)
{
    container->setActiveMixUINameAndSerialNumber ("0000000000402", "Desk Mix");
    // Both an empty text and one of blanks only must be refused, with the label going back to the
    // old name.
    for (auto* emptied : { "", "   " })
    {
        rename (emptied);
        EXPECT_EQ (name().getText(), "Desk Mix");
    }
    // Checked after both attempts, so neither of them reached the handler or, through it, the
    // other listener.
    EXPECT_TRUE (renames->sent.isEmpty());
    EXPECT_TRUE (other.heard.isEmpty());
    EXPECT_EQ (page().getDeviceName(), "Desk Mix");
}
