// Knob strips over the device hub in one driver mode: a recording mixer shared as the pages share
// theirs, the listening panel, the window that hosts the strips and their drags, the source names
// and the application assignments; and the strip of a Mic, Studio or Headset page.
#pragma once

#include "HubFixture.h"
#include "KnobStripFixture.h"

#include "mixerpages/HeadsetMixerKnobUI.h"
#include "mixerpages/MicMixerKnobUI.h"
#include "mixerpages/SharedMixerControl.h"
#include "mixerpages/StudioMixerKnobUI.h"

#include <memory>

namespace olvex::test
{
class StripsOverTheHub : public PagesOverTheHub
{
protected:
    StripsOverTheHub (OlvexDriverEventManager::VirtualDeviceMode m, HardwareType mixerType) : driverMode (m), mixerHardware (mixerType) {}

    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (driverMode);
        mixer = std::make_shared<RecordingMixer> (mixerHardware);
        shared.set (mixer);
        host.setBounds (0, 0, 1200, 800);
    }
    void TearDown() override
    {
        shared.set (nullptr);
        mixer.reset();
        PagesOverTheHub::TearDown();
    }

    float gain (K knob, Out output) { return crosspointGain (*hub, knob, output); }

    /** A Mic, Studio or Headset page's strip at 160 x 640 in the host, told its page. */
    template <typename Page>
    std::unique_ptr<DeviceMixerKnobUI> deviceStrip (std::shared_ptr<faderData> f, DeviceMixerKnobUI::PageKind kind, Page& page,
                                                    std::shared_ptr<IAppDeviceAssignments> table, IAudioRouterFactory& routers)
    {
        using Kind = DeviceMixerKnobUI::PageKind;
        f->listener = &page;
        std::unique_ptr<DeviceMixerKnobUI> s;
        const auto type = f->tolvanKnobType;
        switch (kind)
        {
            case Kind::mic: s = std::make_unique<MicMixerKnobUI> (f, &look, &panel, type, shared, names, &host, &page, table, routers); break;
            case Kind::studio: s = std::make_unique<StudioMixerKnobUI> (f, &look, &panel, type, shared, names, &host, &page, table, routers); break;
            case Kind::headset: s = std::make_unique<HeadsetMixerKnobUI> (f, &look, &panel, type, shared, names, &host, &page, table, routers); break;
        }
        s->setListener (&page);
        s->setBounds (0, 0, 160, 640);
        host.addAndMakeVisible (*s);
        return s;
    }

    std::shared_ptr<RecordingMixer> mixer;
    SharedMixerControl shared;
    Panel panel;
    Host host;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<Assignments> assignments = std::make_shared<Assignments>();

private:
    OlvexDriverEventManager::VirtualDeviceMode driverMode;
    HardwareType mixerHardware;
};
} // namespace olvex::test
