/*
 * Checks the main toolbar at two levels: the item factory on its own, and a laid-out toolbar
 * component. The factory tests pin which ids it offers and how each created item is set up. The
 * component tests set bounds first, because the widths, colours and clicks they look at belong to
 * items placed in a strip 27 pixels high. Items are found by id, and their inner buttons are then
 * driven by setting states or triggering clicks. A last test saves a picture of the strip with
 * several button states side by side.
 */
#include "ShellTestSupport.h"

#include "shell/CustomToolbarDrawableButton.h"
#include "shell/MainToolbarComponent.h"
#include "shell/WebAddresses.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <AppEnvironment/EnvironmentTesting.h>

using olvex::test::SharedLookAndFeel;

namespace
{
// Takes a pointer to the base class's virtual method, so the call still reaches the override in
// the factory passed in. One helper thus serves both the full list and the default set.
juce::Array<int> idsOf (void (juce::ToolbarItemFactory::*list) (juce::Array<int>&), MainToolbarItemFactory& f)
{
    juce::Array<int> ids;
    (f.*list) (ids);
    return ids;
}

// Null is returned both when no item has the id and when the item found is of another type, such
// as a label or a spacer.
CustomToolbarDrawableButton* findButtonItem (juce::Toolbar& toolbar, int id)
{
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (toolbar.getItemId (i) == id)
            return dynamic_cast<CustomToolbarDrawableButton*> (toolbar.getItemComponent (i));
    return nullptr;
}

juce::ToolbarItemComponent* findItem (juce::Toolbar& toolbar, int id)
{
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (toolbar.getItemId (i) == id)
            return toolbar.getItemComponent (i);
    return nullptr;
}
} // namespace

TEST (MainToolbar, ItemsComeInTheirOrderAndUnknownIdsYieldNothing)
{
    SharedLookAndFeel lnf;
    MainToolbarItemFactory factory (&lnf.lnf);
    EXPECT_EQ (idsOf (&juce::ToolbarItemFactory::getAllToolbarItemIds, factory), juce::Array<int> ({ 6, 5, 1, 2, 3, 4, -1, -2, -3 }));
    // Negative ids are JUCE's own: -1 is a separator bar, -2 a fixed spacer and -3 a flexible
    // spacer. Order matters here, since the flexible spacer near the front pushes what follows to
    // the right.
    EXPECT_EQ (idsOf (&juce::ToolbarItemFactory::getDefaultItemSet, factory), juce::Array<int> ({ -2, -3, 5, 1, 2, -1, 3 }));

    // 0 and 7 lie just outside the factory's positive ids, 1 to 6, so they catch a range check
    // that is off by one at either end.
    EXPECT_EQ (factory.createItem (0), nullptr);
    EXPECT_EQ (factory.createItem (7), nullptr);

    struct Expected
    {
        int id;
        const char* name;
        int inset;
        bool toggles;
    };
    for (auto x : { Expected { 1, "website", 1, false }, Expected { 2, "discord", 4, false }, Expected { 3, "profiles", 1, true },
                    Expected { 4, "settings", 2, true } })
    {
        // The factory hands over a raw pointer that the caller must delete; the cast below only
        // borrows it.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (x.id));
        auto* button = dynamic_cast<CustomToolbarDrawableButton*> (item.get());
        ASSERT_NE (button, nullptr) << x.id;
        EXPECT_EQ (button->getButton().getName(), x.name);
        // The component ID is the item id as decimal text, so item 3 carries "3".
        EXPECT_EQ (button->getButton().getComponentID(), juce::String (x.id));
        EXPECT_EQ (button->getButton().getTooltip(), x.name);
        EXPECT_EQ (button->getTooltip(), x.name);
        EXPECT_EQ (button->getContentInset(), x.inset);
        EXPECT_EQ (button->getButton().getClickingTogglesState(), x.toggles) << x.name;
    }

    std::unique_ptr<juce::ToolbarItemComponent> title (factory.createItem (6));
    auto* label = dynamic_cast<MainToolbarItemFactory::CustomLabelToolbarItemComponent*> (title.get());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getLabel().getText(), "Mixing Suite");
    EXPECT_EQ (label->getLabel().getJustificationType(), juce::Justification::centredLeft);
}

TEST (MainToolbar, InA27PixelStripTheHelpLabelTakes270AndEachButton35)
{
    SharedLookAndFeel lnf;
    MainToolbarComponent toolbar (&lnf.lnf);
    toolbar.setBounds (0, 0, 1400, 27);
    auto& bar = toolbar.getToolbar();
    ASSERT_EQ (bar.getNumItems(), 7);

    auto* help = findItem (bar, MainToolbarItemFactory::helpLabel);
    EXPECT_EQ (help->getWidth(), 270);
    for (auto id : { 1, 2, 3 })
        EXPECT_EQ (findItem (bar, id)->getWidth(), 35) << id;
    // The flexible spacer takes up the free width ahead of the help label, so the last item ends
    // near 1400.
    EXPECT_GT (findItem (bar, MainToolbarItemFactory::profilesButton)->getRight(), 1390) << "at the right end";

    // The label's text follows the strip's height: 0.75 of its content area (27 less 2 x 2).
    auto& label = dynamic_cast<MainToolbarItemFactory::CustomLabelToolbarItemComponent&> (*help).getLabel();
    EXPECT_EQ (label.getText(), "Need Help?");
    EXPECT_NEAR (label.getFont().getHeight(), 0.75f * 23.0f, 0.01f);
    EXPECT_FALSE (label.isEditable());
    // Both flags start as true, so the check below passes only if the label itself reports false
    // for them.
    bool clicks = true, childClicks = true;
    label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks || label.getWantsKeyboardFocus());

    // A narrow window squeezes the flexible spacer first.
    toolbar.setBounds (0, 0, 500, 27);
    // The fixed widths add up to 270 + 3 x 35 = 375, which still fits in 500, so the label and the
    // buttons keep their size while the spacer shrinks.
    EXPECT_EQ (findItem (bar, MainToolbarItemFactory::helpLabel)->getWidth(), 270);
    EXPECT_EQ (findItem (bar, MainToolbarItemFactory::profilesButton)->getWidth(), 35);
}

TEST (MainToolbar, ButtonsAreRecolouredPerState)
{
    SharedLookAndFeel lnf;
    MainToolbarComponent toolbar (&lnf.lnf);
    toolbar.setBounds (0, 0, 1400, 27);
    auto& website = findButtonItem (toolbar.getToolbar(), 1)->getButton();
    auto& profiles = findButtonItem (toolbar.getToolbar(), 3)->getButton();

    // Draws the button again on every call, so each count reflects the state set just before it.
    const auto count = [] (juce::Button& b, juce::uint32 colour)
    {
        return olvex::test::countPixels (olvex::test::renderComponent (b, 40, 40), juce::Colour (colour), {}, 6);
    };
    EXPECT_GT (count (website, 0xffffffff), 20);
    website.setState (juce::Button::buttonOver);
    EXPECT_GT (count (website, 0xffef383e), 20);
    // The normal white must be gone entirely, which shows that the hover colour replaces it and is
    // not drawn over part of it.
    EXPECT_EQ (count (website, 0xffffffff), 0);
    website.setState (juce::Button::buttonDown);
    EXPECT_GT (count (website, 0xfff47a7e), 20);

    // Changes the toggle without notifying listeners, so only the drawing is exercised. The on
    // state persists through the setState calls below, which is why each gives an "on" colour.
    profiles.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (count (profiles, 0xff23bcba), 20) << "on";
    profiles.setState (juce::Button::buttonOver);
    EXPECT_GT (count (profiles, 0xff6cd2d1), 20) << "over while on";
    profiles.setState (juce::Button::buttonDown);
    EXPECT_GT (count (profiles, 0xffffffff), 20) << "down while on";
}

TEST (MainToolbar, LinkButtonsOpenTheirHttpsAddressesAndNothingElse)
{
    SharedLookAndFeel lnf;
    olvex::appenv::FakeURLOpener opener;
    MainToolbarComponent toolbar (&lnf.lnf);
    toolbar.setBounds (0, 0, 1400, 27);
    auto& website = findButtonItem (toolbar.getToolbar(), 1)->getButton();
    auto& community = findButtonItem (toolbar.getToolbar(), 2)->getButton();
    auto& profiles = findButtonItem (toolbar.getToolbar(), 3)->getButton();

    // triggerClick only posts a message, so nothing has been opened until the messages are flushed
    // below.
    website.triggerClick();
    community.triggerClick();
    profiles.triggerClick();
    olvex::test::flushMessages();
    // Comparing the whole list checks order and count together: two addresses, and nothing from
    // the profiles button.
    EXPECT_EQ (opener.opened(), (std::vector<std::string> { olvex::getWebsiteAddress().toStdString(),
                                                            olvex::getCommunityAddress().toStdString() }));
    EXPECT_TRUE (olvex::getWebsiteAddress().startsWith ("https://"));
    EXPECT_TRUE (profiles.getToggleState()) << "the profiles button toggles itself";

    // The settings change after the toolbar was built, so this also shows that the addresses are
    // looked up at click time.
    ASSERT_TRUE (SettingsFile::set ("websiteAddress", "file:///etc/passwd"));
    ASSERT_TRUE (SettingsFile::set ("communityAddress", "https://chat.example.org/olvex"));
    website.triggerClick();
    community.triggerClick();
    olvex::test::flushMessages();
    // Two addresses from before plus the community one make three; the click on the website button
    // with a file: address adds none.
    EXPECT_EQ (opener.opened().size(), 3u);
    EXPECT_EQ (opener.opened().back(), "https://chat.example.org/olvex");
}

TEST (MainToolbar, Snapshot)
{
    SharedLookAndFeel lnf;
    MainToolbarComponent toolbar (&lnf.lnf);
    toolbar.setBounds (0, 0, 700, 27);
    // With the website button left alone, the picture shows a normal, a hovered and a switched-on
    // button together.
    findButtonItem (toolbar.getToolbar(), 3)->getButton().setToggleState (true, juce::dontSendNotification);
    findButtonItem (toolbar.getToolbar(), 2)->getButton().setState (juce::Button::buttonOver);

    const auto image = olvex::test::renderComponent (toolbar, 700, 27, 2.0f);
    EXPECT_TRUE (olvex::test::saveSnapshot (image, "shell_toolbar").existsAsFile());
    EXPECT_TRUE (olvex::test::pixelIs (image, 20, 20, juce::Colour (0xff1e1d1f)));
    // The bottom row has a darker colour than the strip; taking it from the image height keeps the
    // check right at any scale.
    EXPECT_TRUE (olvex::test::pixelIs (image, 20, image.getHeight() - 1, juce::Colour (0xff0e0e11)));
}
