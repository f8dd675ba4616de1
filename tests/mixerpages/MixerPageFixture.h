// The mixer page over the device hub (the plug-in in the simulated audio server) with the real
// software mixer, as the container builds it: a model of chosen strips, a renderer, routing table,
// application list and hotkey registry that record what the page asks of them, and a simulated Mix
// or Mix Screen on its own bus, polled on the manual clock.
#pragma once

#include "HubFixture.h"
#include "KnobStripFixture.h"
#include "PageRecorders.h"
#include "PageRenderer.h"
#include "../systemaudio/DefaultDevicesTestSupport.h"
#include "devices/MixTestSupport.h"

#include "common/SettingsFile.h"
#include "mixerpages/MixerComponent.h"
#include "systemaudio/SystemAudioControl.h"

#include <map>
#include <set>

struct MixerComponentTestAccess
{
    static IAppDeviceAssignments*& appDevices (MixerComponent& p) { return p.appDevices; }
    static juce::Rectangle<int> lockedArea (MixerComponent& p) { return p.lockedArea; }
    static juce::Rectangle<int> bottomBand (MixerComponent& p) { return p.bottomBand; }
    static juce::Viewport& unlockedView (MixerComponent& p) { return p.unlockedView; }
    static MixScreenUnlockedMixerUIs& unlockedArea (MixerComponent& p) { return *p.unlockedArea; }
    static juce::Label& label (MixerComponent& p, int i)
    {
        return *std::array { p.lockedLabel.get(), p.personalLabel.get(), p.audienceLabel.get(), p.mixSelectLabel.get() }[(size_t) i];
    }
    static std::map<olvexMixerKnobTypes, bool>& inputs (MixerComponent& p) { return p.inputExists; }
    static bool lockedDragActive (MixerComponent& p) { return p.lockedDragActive; }
    static int stopsInFlight (MixerComponent& p) { return p.upkeepStopsInFlight; }
    static AddMixerComponent& addSourceButton (MixerComponent& p) { return *p.addSourceButton; }
};

namespace olvex::test
{
using Access = MixerComponentTestAccess;

// The page's collaborators, by the names these tests use.
using Table = ColumnLog;
using Registry = CommandLog;
using AppList = ColourLog;
using LinkAssigner = SecondComputer;
using Next = ShellNext;

/** The real mixer as the page drives it, counting the reload's zeroing. */
struct PageMixer : RecordingMixer
{
    explicit PageMixer (HardwareType type = HardwareType::MixScreen) : RecordingMixer (type) {}
    void setAllNodeVolumesToZero() override
    {
        ++zeroed;
        RecordingMixer::setAllNodeVolumesToZero();
    }
    int zeroed = 0;
};

struct StripSpec
{
    K type;
    bool locked = false;
};

class MixerPageTest : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::mixScreen);
        SettingsFile::remove (MixerComponent::resetDevicesKey);
        SettingsFile::remove ("MixScreen" + MixerComponent::resetDevicesKey);
        mixer = std::make_shared<PageMixer>();
        upkeep = std::make_shared<DefaultDeviceSettingThread> (HardwareType::MixScreen, defaults, nullptr);
    }

    void TearDown() override
    {
        page.reset();
        upkeep.reset();
        rig.reset();
        mixer.reset();
        PagesOverTheHub::TearDown();
    }

    /** A Mix Screen model of these strips, in order. */
    std::shared_ptr<MixerData> screenModel (std::vector<StripSpec> specs)
    {
        auto model = std::make_shared<MixerData> (HardwareType::MixScreen);
        for (auto f : std::vector (model->faders))
            model->removeFader (f);
        for (auto& s : specs)
        {
            auto f = model->addNewMixScreenFader (s.type, MixerKnobAppUIBase::defaultKnobName (s.type));
            f->mixerLockStatus = s.locked;
        }
        model->listeningDevice->autoSetPldDevice = false;
        return model;
    }

    static std::vector<StripSpec> unlocked (std::vector<K> types)
    {
        std::vector<StripSpec> specs;
        for (auto t : types)
            specs.push_back ({ t, false });
        return specs;
    }

    /** The page as the container makes it: the collaborators, then the strips from the model. */
    MixerComponent& makePage (std::shared_ptr<MixerData> model, HardwareType type = HardwareType::MixScreen, int width = 1600, int height = 900)
    {
        data = std::move (model);
        page = std::make_unique<MixerComponent> (data, &look, type, "SN0001", "Mix Screen", nullptr, names, nullptr, coordinator, manager, upkeep,
                                                 nullptr, type == HardwareType::Mix ? nullptr : std::shared_ptr<IMixerControl> (mixer), nullptr,
                                                 &registry, &next);
        page->setScreenRenderer (&renderer);
        if (type == HardwareType::MixScreen)
        {
            page->setRoutingTable (&table);
            page->setAppListNotification (&appList);
        }
        page->setBounds (0, 0, width, height);
        page->UpdatedFromProfileTree (data.get(), true);
        return *page;
    }

    MixScreenMixerKnobAppUI& strip (int i) { return *dynamic_cast<MixScreenMixerKnobAppUI*> (page->getStrips()[(size_t) i].get()); }

    std::vector<K> stripTypes()
    {
        std::vector<K> types;
        for (auto& s : page->getStrips())
            types.push_back (s->getFader()->tolvanKnobType);
        return types;
    }

    std::array<int, 4> bindings() { return { page->getKnobBinding (0), page->getKnobBinding (1), page->getKnobBinding (2), page->getKnobBinding (3) }; }

    /** A simulated controller on its bus, its poll thread on the clock, attached to the page. */
    void attachDevice (bool screen = true, std::function<void (sim::SimMix&)> prepare = nullptr)
    {
        sim::SimMix::Options o;
        o.screen = screen;
        rig = std::make_unique<MixOnBus> (o);
        if (prepare != nullptr)
            prepare (*rig->mix);
        ASSERT_FALSE (rig->openAndInitialize().connectionFailed);
        stepper = std::make_unique<PollStepper> (clock, *rig);
        ASSERT_TRUE (stepper->start());
        page->setMixerControlInterface (rig->device, nullptr);
        ASSERT_TRUE (stepper->pass());
    }

    /** One poll pass after the simulated device changed, and its report handled on the message thread. */
    void poll (std::function<bool()> handled = nullptr)
    {
        ASSERT_TRUE (stepper->pass());
        if (handled != nullptr)
            ASSERT_TRUE (runMessageLoopUntil (handled)) << "waited for the page to handle the poll";
        else
            pumpMessageLoop (10);
    }

    /** What the device shows at an address once the poll thread wrote it. */
    uint32_t deviceValue (uint32_t address)
    {
        EXPECT_TRUE (stepper->pass());
        return rig->mix->deviceValue (address);
    }

    std::shared_ptr<PageMixer> mixer;
    std::shared_ptr<MixerData> data;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> coordinator = std::make_shared<MixOutputDeviceAssignmentCoordinator>();
    std::shared_ptr<MixerAppAssignmentsManager> manager;
    std::shared_ptr<RecordingDefaults> defaults = std::make_shared<RecordingDefaults>();
    std::shared_ptr<DefaultDeviceSettingThread> upkeep;
    Renderer renderer;
    Table table;
    Registry registry;
    AppList appList;
    Next next;
    std::unique_ptr<MixerComponent> page;
    std::unique_ptr<MixOnBus> rig;
    std::unique_ptr<PollStepper> stepper;
};

} // namespace olvex::test
