#pragma once

#include "common/SettingsFile.h"
#include "shell/MainButtonBar.h"
#include "shell/PointerPosition.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olvex::test
{

/** The pointer where the test puts it, in screen coordinates (for a component that is not on the
    desktop: its top-level parent's coordinates). Installed for the test's length. */
class FakePointer final : public olvex::PointerPosition
{
public:
    FakePointer() { olvex::PointerPosition::install (this); }
    ~FakePointer() override { olvex::PointerPosition::install (nullptr); }

    juce::Point<float> getScreenPosition() const override { return position; }
    void moveTo (juce::Point<int> screen) { position = screen.toFloat(); }
    void moveTo (juce::Component& c, juce::Point<int> local) { position = c.localPointToGlobal (local).toFloat(); }

private:
    juce::Point<float> position { -10000.0f, -10000.0f };
};

/** Runs every message already posted (a triggered click, say). */
inline void flushMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    EXPECT_TRUE (runMessageLoopUntil ([&done] { return done; }, 2000));
}

/** The main component's side of the bar, as a list of lines. */
struct RecordingBarListener : MainButtonBar::Listener
{
    void HardwareControlButtonPressed (const juce::String& pageId, const juce::String& serial, HardwareType type) override
    {
        calls.push_back ("page " + pageId.toStdString() + " " + serial.toStdString() + " " + std::to_string ((int) type));
    }
    void activeHardwareDeviceRemoved() override { calls.push_back ("removed"); }
    void standAloneControlButtonPressed (const juce::String& id, bool fromClick) override
    {
        calls.push_back (id.toStdString() + (fromClick ? " click" : " auto"));
    }
    void standAloneSettingsButtonClosed() override { calls.push_back ("settingsClosed"); }

    std::vector<std::string> calls;
};

struct FakeMixerState : IMicAndStudioMixerStateControl
{
    void enableMixingForMicOrStudioOrDongleOrHeadset() override {}
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override {}
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return mixingEnabled; }
    bool isMicPresent() override { return false; }
    bool isStudioPresent() override { return false; }
    bool isHeadsetPresent() override { return false; }
    bool isMixingDevicePresent() override { return mixingDevicePresent; }

    bool mixingDevicePresent = false;
    bool mixingEnabled = false;
};

/** A bar on the manual clock with a recording listener; 160 wide as the main window builds it. */
class BarTest : public ::testing::Test
{
protected:
    BarTest() { bar.setSize (160, 1200); }

    HardwareControlBase& entry (size_t i) { return *bar.getHardwareControls().at (i); }
    HardwareControlBase& entry (const juce::String& serial) { return *bar.findControl (serial); }

    std::vector<std::string> serials() const
    {
        std::vector<std::string> s;
        for (auto& c : bar.getHardwareControls())
            s.push_back (c->getSerialNumber().toStdString());
        return s;
    }

    static void clickIcon (HardwareControlBase& e) { e.buttonClicked (&e.getDeviceButton()); }
    static void clickPage (HardwareControlBase& e, const juce::String& pageId) { e.buttonClicked (e.findPageButton (pageId)); }
    void clickMixer() { bar.getStandAloneMixer().buttonClicked (&bar.getStandAloneMixer().getButton()); }
    void clickSettings() { bar.getStandAloneSettings().buttonClicked (&bar.getStandAloneSettings().getButton()); }

    /** The listener's calls so far, which are then forgotten. */
    std::vector<std::string> takeCalls()
    {
        flushMessages();
        return std::exchange (listener.calls, {});
    }

    ManualClock clock;
    FakePointer pointer;
    RecordingBarListener listener;
    FakeMixerState mixing;
    MainButtonBar bar { &listener, &mixing };
};

using Calls = std::vector<std::string>;

} // namespace olvex::test
