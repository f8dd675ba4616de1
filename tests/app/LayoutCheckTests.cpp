// Every page of the application at the window's real sizes: the opening size with the profiles
// drawer open and closed, and the window's smallest size with the drawer open. Each page is
// reached the way a user reaches it (the bar), on the program's own parts with simulated devices,
// and its whole window is walked for overlapping siblings, children reaching out of their parents
// and cut texts. A case is named after the folder of the page it checks; pages the table does not
// name are checked by shell.LayoutCheck.EveryOtherPage, so a new page is checked as it lands.
// The dialogs are checked at the sizes they open with; the hearing setup wizard on each of its
// pages and level steps, the hearing test dialog in test mode and on its two results pages.
#include "ApplicationParts.h"
#include "AppTestSupport.h"

#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "screen/RendererTestSupport.h"
#include "shell/ApplicationFixture.h"
#include "shell/BetaOptInWarningDialog.h"
#include "shell/DisableVoiceIsolationDialog.h"
#include "shell/LegalRegulatoryDialogComponent.h"
#include "shell/ReplugDeviceDialog.h"
#include "systemaudio/MacMicPermissionsDialog.h"
#include "shell/MainButtonBar.h"
#include "shell/MainComponent.h"
#include "shell/OLVEXDocumentWindow.h"
#include "shell/ProfileDrawerTab.h"
#include "shell/StandAloneControlBase.h"
#include "shell/olvex_SidePanel.h"
#include "sim/headset/SimHeadset.h"
#include "sim/mic/SimMic.h"
#include "sim/mic/SimStudio.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "hearing/DialogTestAccess.h"
#include "hearing/SetupTestAccess.h"
#include "micpages/ExciterPanel.h"
#include "micpages/PanelKit.h"
#include "support/ComponentImages.h"
#include "support/LayoutCheck.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <optional>
#include <set>

using namespace olvex;
using namespace olvex::test;

namespace
{

/** Siblings the pages place over each other on purpose, and children placed past their
    parent's edge on purpose. */
const LayoutRules rules {
    {
        { "ProfileDrawerTab", "*", "the drawer's handle rides on the edge of the drawer and of the page beside it" },
        { "OlvexSidePanel", "*", "the profiles drawer slides over the page area's right side; the pages are laid out beside it" },
        { "OlvexQuestionmarkButton", "*", "a panel's help button sits in the corner of the panel or caption it explains" },
        { "BehindFrontTabComp", "*", "the framework's tab bar keeps this empty layer under its tab buttons" },
        { "rownameLabel", "MixerKnobUIMenu", "the chat row's options button sits over the right end of the row's name cell" },
    },
    {},
    {
        { "ProfileDrawerTab", "the handle's last two pixels lie on the drawer's edge; with the drawer slid out they lie past the page area with it" },
    },
    {
        { "HearingThresholdDisplay", "the hearing chart's dB scale (8.9 px) is read against its gridlines under the chart's own larger captions; "
                                     "left as it is for now" },
        { "ProgressBar", "the hearing test's progress bars print their percentage (8.5 px) inside bars the dialog's size makes thin; "
                         "the bar itself shows the progress; left as it is for now" },
    },
};

/** At the size the window opens every text a user must read has glyphs at least this high (its
    font's height in points as it lands) and capitals at least this high (their ink: those of the
    program's face at 12 px); texts that need not be read are listed with their reasons. */
constexpr float legibleHeight = 9.0f, legibleCapitals = 6.25f;

const LayoutRules& rulesAt (bool openingSize)
{
    static const LayoutRules opening = [] {
        auto r = rules;
        r.legibleHeight = legibleHeight;
        r.legibleCapitals = legibleCapitals;
        return r;
    }();
    return openingSize ? opening : rules;
}

enum class Device
{
    mic,
    studio,
    headset,
    mix,
    mixScreen
};

const juce::String micSerial ("0000000012345"), studioSerial ("0000000000051"), headsetSerial ("HS0001"), mixSerial ("0000000000502"),
    screenSerial ("0000000000503");

enum class Opening
{
    barPage,       // a page button of the device's entry in the bar
    mixerControl,  // the bar's Mixer control (mixing enabled on the way)
    settings,      // the bar's application settings control
    welcome        // nothing chosen
};

struct Page
{
    const char* folder;
    const char* name;
    std::vector<Device> devices;
    Opening opening;
    Device entry = Device::mic;
    const char* pageId = "";
};

const std::vector<Page>& pages()
{
    static const std::vector<Page> table {
        { "micpages", "MicAudioPage", { Device::mic }, Opening::barPage, Device::mic, "micAudioComponent" },
        { "micpages", "MicLightingPage", { Device::mic }, Opening::barPage, Device::mic, "lighting" },
        { "micpages", "MicSettingsPage", { Device::mic }, Opening::barPage, Device::mic, "mic settings" },
        { "headphonepages", "MicHeadphonePage", { Device::mic }, Opening::barPage, Device::mic, "micHeadphones" },
        { "micpages", "StudioAudioPage", { Device::studio }, Opening::barPage, Device::studio, "StudioAudioComponent" },
        { "micpages", "StudioLightingPage", { Device::studio }, Opening::barPage, Device::studio, "StudioLighting" },
        { "micpages", "StudioSettingsPage", { Device::studio }, Opening::barPage, Device::studio, "StudioSettings" },
        { "headphonepages", "StudioHeadphonePage", { Device::studio }, Opening::barPage, Device::studio, "studioHeadphones" },
        { "headphonepages", "HeadsetAudioPage", { Device::headset }, Opening::barPage, Device::headset, "headsetAudioComponent" },
        { "headphonepages", "HeadsetHeadphonePage", { Device::headset }, Opening::barPage, Device::headset, "headsetHeadphones" },
        { "micpages", "HeadsetSettingsPage", { Device::headset }, Opening::barPage, Device::headset, "headset settings" },
        { "mixerpages", "MicMixerPage", { Device::mic }, Opening::mixerControl },
        { "mixerpages", "StudioMixerPage", { Device::studio }, Opening::mixerControl },
        { "mixerpages", "HeadsetMixerPage", { Device::headset }, Opening::mixerControl },
        { "mixerpages", "MixPage", { Device::mix }, Opening::barPage, Device::mix, "mixerAssignments" },
        { "mixerpages", "MixSettingsPage", { Device::mix }, Opening::barPage, Device::mix, "OLVEXMixsettings" },
        { "mixerpages", "MixingSuitePage", { Device::mixScreen }, Opening::mixerControl },
        { "screen", "DisplaySettingsPage", { Device::mix }, Opening::barPage, Device::mix, "mixerThemesLighting" },
        { "screen", "MixScreenDisplaySettingsPage", { Device::mixScreen }, Opening::barPage, Device::mixScreen, "mixerThemesLighting" },
        { "shell", "MixScreenSettingsPage", { Device::mixScreen }, Opening::barPage, Device::mixScreen, "OLVEXMixScreensettings" },
        { "shell", "SystemSettingsPage", { Device::mic }, Opening::settings },
        { "shell", "WelcomeLanding", {}, Opening::welcome },
    };
    return table;
}

/** The dialogs the program opens over its window, each at the size it is launched with for a
    window of the given height (and a page of the given width); a size of 0 keeps the size the
    dialog gives itself, the same beside any window. */
struct Dialog
{
    const char* folder;
    const char* name;
    std::function<std::unique_ptr<juce::Component> (CustomLookAndFeel*)> make;
    std::function<juce::Point<int> (int windowHeight, int pageWidth)> size;
};

/** The hearing setup wizard as its window shows it (launch size, welcome first) for a Mic, whose
    pages include the level step, moved on to one of its pages and level steps. */
struct HearingSetupView
{
    const char* name;
    HearingAssessmentSetup::Page page;
    int levelStep = 0;
};

std::unique_ptr<juce::Component> makeHearingSetupAt (const HearingSetupView& view)
{
    auto wizard = std::make_unique<HearingAssessmentSetup> (std::make_shared<hearing_test::RecordingHost> (HeadphoneEQHost::Mic));
    const auto z = HearingAssessmentDialog::displayScale();
    wizard->setSize ((int) (600.0f * z), (int) (525.0f * z));
    wizard->goToPage (HearingAssessmentSetup::Page::welcome);
    wizard->goToPage (view.page);
    if (view.page == HearingAssessmentSetup::Page::setLevel)
    {
        hearing_test::SetupAccess::setLevelStep (*wizard, view.levelStep);
        // The chase's middle arrow lit, as a third of the way through its cycle.
        hearing_test::SetupAccess::setArrowPhase (*wizard, 0.4f);
        wizard->repaint();
    }
    return wizard;
}

/** The hearing test dialog as launched for a Mic: test mode, its bars at 0 %; or the results'
    chart and preference pages on a sample result, as after a test or (review only) as a saved
    profile opens. */
std::unique_ptr<juce::Component> makeHearingTestDialog (std::optional<HearingAssessmentDialog::ResultsPage> resultsPage, bool reviewOnly = false)
{
    auto dialog = std::make_unique<HearingAssessmentDialog> (! resultsPage.has_value(), "OLVEX Mic");
    if (resultsPage.has_value())
    {
        dialog->results = hearing_test::sampleResult (3.0f, 6.0f);
        dialog->reviewOnly = reviewOnly;
        dialog->showResultsMode();
        if (*resultsPage == HearingAssessmentDialog::preferencePage)
            hearing_test::DialogAccess::button (*dialog, "Next").onClick();
    }
    return dialog;
}

const std::vector<Dialog>& dialogs()
{
    const auto notice = [] (int h, int) { return juce::Point<int> (2 * (h / 4), h / 4); };
    const auto ownSize = [] (int, int) { return juce::Point<int>(); };
    using SetupPage = HearingAssessmentSetup::Page;
    static const HearingSetupView setupViews[] {
        { "HearingSetupWelcome", SetupPage::welcome },
        { "HearingSetupFit", SetupPage::fit },
        { "HearingSetupQuietSpace", SetupPage::quietSpace },
        { "HearingSetupRoomCheck", SetupPage::roomCheck },
        { "HearingSetupLevelPlay", SetupPage::setLevel, 0 },
        { "HearingSetupLevelComfort", SetupPage::setLevel, 1 },
        { "HearingSetupLevelQuiet", SetupPage::setLevel, 2 },
        { "HearingSetupLevelSet", SetupPage::setLevel, 3 },
        { "HearingSetupHowItWorks", SetupPage::howItWorks },
        { "HearingSetupReady", SetupPage::ready },
    };
    static const std::vector<Dialog> table = [&] {
        std::vector<Dialog> t {
            { "shell", "DisableVoiceIsolationDialog", [] (CustomLookAndFeel* l) { return std::make_unique<DisableVoiceIsolationDialog> (l); }, notice },
            { "shell", "ReplugDeviceDialog", [] (CustomLookAndFeel* l) { return std::make_unique<ReplugDeviceDialog> (l); }, notice },
            { "shell", "LegalRegulatoryDialog", [] (CustomLookAndFeel* l) { return std::make_unique<LegalRegulatoryDialogComponent> (l); },
              [] (int, int w) { return juce::Point<int> (3 * (w / 4), w / 4); } },
            { "shell", "BetaOptInWarningDialog", [] (CustomLookAndFeel* l) { return std::make_unique<BetaOptInWarningDialog> (l, nullptr); },
              [] (int, int) { return juce::Point<int> (BetaOptInWarningDialog::width, BetaOptInWarningDialog::height); } },
            { "systemaudio", "MicPermissionsDialog", [] (CustomLookAndFeel* l) { return std::make_unique<MacMicPermissionsDialog> (l); }, notice },
            { "hearing", "HearingTestDialog", [] (CustomLookAndFeel*) { return makeHearingTestDialog ({}); }, ownSize },
            { "hearing", "HearingResultsChart", [] (CustomLookAndFeel*) { return makeHearingTestDialog (HearingAssessmentDialog::chartPage); }, ownSize },
            { "hearing", "HearingResultsPreference", [] (CustomLookAndFeel*) { return makeHearingTestDialog (HearingAssessmentDialog::preferencePage); },
              ownSize },
            { "hearing", "HearingSavedProfileChart", [] (CustomLookAndFeel*) { return makeHearingTestDialog (HearingAssessmentDialog::chartPage, true); },
              ownSize },
            { "hearing", "HearingSavedProfilePreference",
              [] (CustomLookAndFeel*) { return makeHearingTestDialog (HearingAssessmentDialog::preferencePage, true); }, ownSize },
        };
        for (const auto& view : setupViews)
            t.push_back ({ "hearing", view.name, [&view] (CustomLookAndFeel*) { return makeHearingSetupAt (view); }, ownSize });
        return t;
    }();
    return table;
}

/** The sizes a user meets: the window opens at 1400 x 750 with the drawer open; it can be made
    as small as 960 x 700. */
struct Size
{
    const char* what;
    int width, height;
    bool drawerOpen;
};
constexpr Size sizes[] { { "1400 x 750, drawer open", 1400, 750, true },
                         { "1400 x 750, drawer closed", 1400, 750, false },
                         { "960 x 700, drawer open", 960, 700, true } };

class LayoutCheck : public ::testing::Test, protected FakedPlatform
{
public:
    explicit LayoutCheck (const Page* p) : page (p), dialog (nullptr) {}

    void SetUp() override
    {
        installApplicationCollaborators();
        writeSyntheticCache (lumavoThemes::Default);
    }

    void TearDown() override
    {
        endApplication (app, started);
    }

    explicit LayoutCheck (const Dialog* d) : page (nullptr), dialog (d) {}

    void TestBody() override
    {
        if (page != nullptr)
            checkNamedPage (*page);
        else if (dialog != nullptr)
            checkNamedDialog (*dialog);
        else
            checkEveryOtherPage();
    }

private:
    void plug (Device d)
    {
        switch (d)
        {
            case Device::mic:
            {
                sim::SimMic::Options o;
                o.serial = micSerial.toStdString();
                bus.plug (std::make_shared<sim::SimMic> (o));
                break;
            }
            case Device::studio:
            {
                auto o = sim::SimStudio::defaults();
                o.serial = studioSerial.toStdString();
                bus.plug (std::make_shared<sim::SimStudio> (o));
                break;
            }
            case Device::headset:
            {
                sim::SimHeadset::Options o;
                o.usbSerial = o.info.serial = headsetSerial.toStdString();
                bus.plug (std::make_shared<sim::SimHeadset> (o));
                break;
            }
            case Device::mix:
            case Device::mixScreen:
            {
                sim::SimMix::Options o;
                o.serial = (d == Device::mix ? mixSerial : screenSerial).toStdString();
                o.screen = d == Device::mixScreen;
                bus.plug (std::make_shared<sim::SimMix> (o));
                break;
            }
        }
    }

    static HardwareType typeOf (Device d)
    {
        switch (d)
        {
            case Device::mic: return HardwareType::Mic;
            case Device::studio: return HardwareType::Studio;
            case Device::headset: return HardwareType::Headset;
            case Device::mix: return HardwareType::Mix;
            case Device::mixScreen: return HardwareType::MixScreen;
        }
        return HardwareType::Mic;
    }

    HardwareControlBase* entryOf (Device d)
    {
        for (auto& entry : main->getButtonBar()->getHardwareControls())
            if (entry->getHardwareType() == typeOf (d))
                return entry.get();
        return nullptr;
    }

    bool stepUntil (std::function<bool()> done) { return stepClockUntil (clock, std::move (done)); }

    void startWith (const std::vector<Device>& devices)
    {
        for (auto d : devices)
            plug (d);
        app.initialise ({});
        started = true;
        main = dynamic_cast<MainComponent*> (app.getMainComponent());
        ASSERT_NE (main, nullptr);
        main->setSize (1400, 750);
        ASSERT_TRUE (stepUntil ([&] {
            // Without devices the first check waits on a bus that never reports: a few steps do.
            if (devices.empty())
                return clock.nowMs() >= 1000;
            if (! main->isFirstHardwareCheckDone())
                return false;
            for (auto d : devices)
                if (entryOf (d) == nullptr)
                    return false;
            return true;
        })) << "waited for the first hardware check ("
            << (main->isFirstHardwareCheckDone() ? "done" : "not done")
            << ") and an entry in the bar for each device (" << main->getButtonBar()->getHardwareControls().size()
            << " entries); the registry lists: " << main->getDeviceRegistry()->getConnectedDeviceSummary();
    }

    bool openBarPage (HardwareControlBase& entry, const juce::String& pageId)
    {
        const auto chosen = choosePageOfEntry (entry, pageId);
        settle();
        return chosen;
    }

    void openMixerControl()
    {
        auto& control = main->getButtonBar()->getStandAloneMixer().getButton();
        control.triggerClick();
        flushMessages();
        if (auto* dialog = main->getEnableMixingDialogWindow())
        {
            checkDialog (*dialog->getContentComponent(), "EnableMixingDialog");
            for (auto* child : dialog->getContentComponent()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == "Enable")
                    button->triggerClick();
            flushMessages();
            ASSERT_TRUE (stepUntil ([&] {
                for (auto* host : { main->getMicMixerContainer(), main->getStudioMixerContainer(), main->getHeadsetMixerContainer() })
                    if (host != nullptr && host->isMixing())
                        return true;
                return false;
            })) << "mixing enabled";
            control.triggerClick();
            flushMessages();
        }
        settle();
    }

    /** Lets the pages' ticks and the drawer's slide run out. */
    void settle()
    {
        for (int i = 0; i < 10; ++i)
        {
            clock.advance (35);
            pumpMessageLoop (5);
        }
        runMessageLoopUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);
    }

    void setDrawer (bool open)
    {
        auto* tab = main->getProfileDrawerTab();
        ASSERT_NE (tab, nullptr);
        tab->setLockedOpen (open);
        auto& drawer = main->getProfilesDrawer()->getPanel();
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            return drawer.isPanelShowing() == open && ! juce::Desktop::getInstance().getAnimator().isAnimating();
        },
                                          5000))
            << "the drawer " << (open ? "opened" : "closed");
        main->resized();
        settle();
    }

    /** The window at each size: its faults, and at the opening size a picture. */
    void checkAtEverySize (const juce::String& name)
    {
        for (auto& size : sizes)
        {
            SCOPED_TRACE (size.what);
            setDrawer (size.drawerOpen);
            main->setSize (size.width, size.height);
            settle();
            for (auto& fault : findLayoutFaults (*main, rulesAt (size.width == 1400)))
                ADD_FAILURE() << name << " at " << size.what << ": " << fault;
            if (size.width == 1400)
                saveSnapshot (renderComponent (*main, size.width, size.height),
                              "layout_" + name + (size.drawerOpen ? juce::String() : juce::String ("_drawer_closed")));
        }
        setDrawer (true);
        main->setSize (1400, 750);
    }

    void checkDialog (juce::Component& content, const juce::String& name, bool openingSize = true)
    {
        for (auto& fault : findLayoutFaults (content, rulesAt (openingSize)))
            ADD_FAILURE() << name << ": " << fault;
        saveSnapshot (renderComponent (content, content.getWidth(), content.getHeight()), "layout_" + name);
    }

    void checkNamedPage (const Page& p)
    {
        startWith (p.devices);
        if (HasFatalFailure())
            return;
        switch (p.opening)
        {
            case Opening::barPage:
            {
                auto* entry = entryOf (p.entry);
                ASSERT_NE (entry, nullptr);
                ASSERT_TRUE (openBarPage (*entry, p.pageId)) << "the bar's page button " << p.pageId;
                break;
            }
            case Opening::mixerControl:
                openMixerControl();
                break;
            case Opening::settings:
                main->getButtonBar()->getStandAloneSettings().getButton().triggerClick();
                flushMessages();
                settle();
                break;
            case Opening::welcome:
                break;
        }
        if (HasFatalFailure())
            return;
        checkAtEverySize (p.name);
    }

    /** At the window's opening and smallest heights, beside a page as wide as the window leaves
        it (a size of 0 keeps the dialog's own). */
    void checkNamedDialog (const Dialog& d)
    {
        startWith ({});
        if (HasFatalFailure())
            return;
        auto content = d.make (main->getCustomLookAndFeel());
        for (auto& size : sizes)
        {
            if (! size.drawerOpen)
                continue;
            SCOPED_TRACE (size.what);
            main->setSize (size.width, size.height);
            const auto wanted = d.size (size.height, juce::jmax (MainComponent::minimumPageWidth, main->getPageArea()->getWidth()));
            if (wanted.x > 0)
                content->setSize (wanted.x, wanted.y);
            checkDialog (*content, juce::String (d.name) + (size.width == 1400 ? juce::String() : juce::String ("_smallest")), size.width == 1400);
            // A dialog of its own size looks the same beside any window.
            if (wanted.x <= 0)
                break;
        }
    }

    /** Every page button of every family's entry that the table does not name. */
    void checkEveryOtherPage()
    {
        std::set<std::pair<int, juce::String>> named;
        for (auto& p : pages())
            if (p.opening == Opening::barPage)
                named.insert ({ (int) typeOf (p.entry), p.pageId });
        startWith ({ Device::mic, Device::studio, Device::headset, Device::mix, Device::mixScreen });
        if (HasFatalFailure())
            return;
        int checked = 0;
        for (auto d : { Device::mic, Device::studio, Device::headset, Device::mix, Device::mixScreen })
        {
            auto* entry = entryOf (d);
            ASSERT_NE (entry, nullptr);
            for (auto& button : entry->getPageButtons())
            {
                const auto pageId = button->getName();
                if (named.count ({ (int) typeOf (d), pageId }) != 0 || ! openBarPage (*entry, pageId))
                    continue;
                checkAtEverySize (pageId.removeCharacters (" ()"));
                ++checked;
            }
        }
        RecordProperty ("pagesChecked", checked);
    }

    const Page* page;
    const Dialog* dialog;
    sim::SimUsbBus bus;
    ManualClock clock;
    ApplicationParts parts;
    MainComponentFactory factory { parts };
    OLVEXApplication app { services, factory };
    MainComponent* main = nullptr;
    bool started = false;
};

/** What the check reads in a component's own painting: texts over each other, a control's text
    shrunk to be squeezed into its box and a text too small to read, beside the same done right. */
TEST (LayoutCheckRules, TextsOverEachOtherShrunkIntoTheirBoxOrTooSmallToRead)
{
    struct Painted final : juce::Component
    {
        explicit Painted (int arrowsY) : y (arrowsY) {}
        void paint (juce::Graphics& g) override
        {
            g.setFont (19.0f);
            g.drawText ("Move the slider", 0, 0, 300, 24, juce::Justification::centred, false);
            g.drawText ("then press Lock", 0, 24, 300, 24, juce::Justification::centred, false);
            g.setFont (32.0f);
            g.drawText ("> > >", 0, y, 300, 34, juce::Justification::centred, false);
        }
        int y;
    };
    /** A caption drawn at its own height, the way a control draws its captions. */
    struct Caption final : juce::Component
    {
        explicit Caption (float h) : height (h) { setSize (100, 30); }
        void paint (juce::Graphics& g) override
        {
            g.setFont (height);
            g.drawText ("Personal", getLocalBounds(), juce::Justification::centred, false);
        }
        float height;
    };
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::Component>()> make;
        const char* fault; // in the one fault expected; none when empty
        float legibleHeight = 0.0f;
        std::vector<SmallTextOnPurpose> smallTexts {};
    };
    const auto button = [] (const char* text, int width) {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setSize (width, 24);
        return b;
    };
    const auto caption = [] (float height) { return [height] { return std::make_unique<Caption> (height); }; };
    CustomLookAndFeel look;
    // The exciter's frequency field as it was: a square as high as the knob, its arrows hidden,
    // "4000Hz" shrunk to the width of "20000Hz". At the opening size with the drawer open the
    // square was 41 px: a font of 11.5 px, whose 9.0 px of glyph height (the face's ascent)
    // passed, with capitals 6.0 px high.
    const auto oldExciterField = [&look] (int square) {
        return [&look, square] {
            auto field = std::make_unique<TextSlider> (600.0, 5000.0, 1.0, "%.0fHz", false);
            field->setValue (4000.0, juce::dontSendNotification);
            field->setShowStepButtons (false);
            field->setSize (square, square);
            auto& label = field->getValueLabel();
            const auto nominal = olvex::micpages::boldFont (look, 18.0f);
            const auto widest = nominal.getStringWidthFloat ("20000Hz") + (float) label.getBorderSize().getLeftAndRight();
            label.setFont (nominal.withHeight (18.0f * (float) label.getWidth() / widest));
            return std::unique_ptr<juce::Component> (std::move (field));
        };
    };
    // The exciter as the page gives it the least room (its width at the opening size with the
    // drawer open is more).
    const auto exciter = [&look] {
        auto panel = std::make_unique<ExciterPanel> (&look);
        panel->frequencySlider.setValue (4000.0, juce::dontSendNotification);
        panel->setSize (panel->narrowestWidth (96), 96);
        return std::unique_ptr<juce::Component> (std::move (panel));
    };
    // The mix selector's captions as they were: "Personal" in the program's bold face shrunk
    // into half a narrow selector, its capitals 5 px high.
    struct BoldCaption final : juce::Component
    {
        explicit BoldCaption (juce::Font f) : font (f) { setSize (100, 30); }
        void paint (juce::Graphics& g) override
        {
            g.setFont (font);
            g.drawText ("Personal", getLocalBounds(), juce::Justification::centred, false);
        }
        juce::Font font;
    };
    const auto oldSubmixCaption = [&look] {
        const auto font = olvex::micpages::boldFont (look, 12.0f);
        juce::Path capital;
        juce::Array<int> glyph;
        juce::Array<float> xs;
        font.withHeight (1.0f).getGlyphPositions ("H", glyph, xs);
        font.getTypefacePtr()->getOutlineForGlyph (glyph[0], capital);
        return std::make_unique<BoldCaption> (font.withHeight (5.0f / capital.getBounds().getHeight()));
    };
    // The font height whose glyphs are drawn at this many pixels (its em).
    const auto glyphs = [] (float px) { return px * 12.0f / juce::Font (12.0f).getHeightInPoints(); };
    const Case cases[] {
        { "arrows over the second line", [] { return std::make_unique<Painted> (20); }, "drawn over" },
        { "arrows below it", [] { return std::make_unique<Painted> (52); }, "" },
        { "a long text in a narrow button", [&] { return button ("Save Profile", 40); }, "squeezed into" },
        { "the text in a button wide enough", [&] { return button ("Save Profile", 200); }, "" },
        { "a caption of 5 px glyphs", caption (glyphs (5.0f)), "drawn at 5.0 px of glyph height, under the 9 px", 9.0f },
        { "a caption just under the height", caption (glyphs (8.9f)), "under the 9 px", 9.0f },
        { "a caption at the height", caption (glyphs (9.01f)), "", 9.0f },
        { "a caption of 5 px glyphs, where no height is asked (a window smaller than it opens)", caption (glyphs (5.0f)), "" },
        { "a caption of 5 px glyphs, its component listed", caption (glyphs (5.0f)), "", 9.0f, { { "Caption", "a scale under its own caption" } } },
        { "the old submix caption, 5 px capitals", oldSubmixCaption, "drawn at", 9.0f },
        { "the old exciter field at the opening size", oldExciterField (41), "drawn with capitals 6.0", 9.0f },
        { "the old exciter field in a wider square", oldExciterField (60), "", 9.0f },
        { "the exciter as narrow as the page makes it", exciter, "", 9.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto component = c.make();
        if (component->getWidth() == 0)
            component->setSize (300, 100);
        LayoutRules caseRules;
        caseRules.stacks = rules.stacks; // a panel's help button over its title, as on the pages
        caseRules.legibleHeight = c.legibleHeight;
        caseRules.legibleCapitals = c.legibleHeight > 0.0f ? legibleCapitals : 0.0f;
        caseRules.smallTexts = c.smallTexts;
        const auto faults = findLayoutFaults (*component, caseRules);
        if (juce::String (c.fault).isEmpty())
            EXPECT_TRUE (faults.empty()) << faults.front();
        else
        {
            ASSERT_EQ (faults.size(), 1u);
            EXPECT_TRUE (faults.front().contains (c.fault)) << faults.front();
        }
    }
}

/** One case a page, named <folder>.LayoutCheck.<Page>. */
const bool registered = [] {
    for (auto& p : pages())
    {
        const auto suite = std::string (p.folder) + ".LayoutCheck";
        ::testing::RegisterTest (suite.c_str(), p.name, nullptr, nullptr, __FILE__, __LINE__,
                                 [page = &p]() -> ::testing::Test* { return new LayoutCheck (page); });
    }
    for (auto& d : dialogs())
    {
        const auto suite = std::string (d.folder) + ".LayoutCheck";
        ::testing::RegisterTest (suite.c_str(), d.name, nullptr, nullptr, __FILE__, __LINE__,
                                 [dialog = &d]() -> ::testing::Test* { return new LayoutCheck (dialog); });
    }
    ::testing::RegisterTest ("shell.LayoutCheck", "EveryOtherPage", nullptr, nullptr, __FILE__, __LINE__,
                             []() -> ::testing::Test* { return new LayoutCheck (static_cast<const Page*> (nullptr)); });
    return true;
}();

} // namespace
