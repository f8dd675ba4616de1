#pragma once

#include "profiles/INextApplicationCommandTarget.h"
#include "shell/olvex_SidePanel.h"
#include "usb/RegistryListeners.h"

class CustomLookAndFeel;
class IApplicationCommandRegisterAndRemove;
class MultiDeviceProfileManagement;

/** The profiles drawer: a side panel titled "Profiles", 200 wide, on the right edge, that cannot
    be dragged shut, holding the profiles list and the shortcuts. It passes the registry's
    first-hardware-check events on. Message thread. */
class MultiDeviceProfileContainer : public OlvexSidePanel,
                                    public IFirstHardwareCheckCompleteListener,
                                    public INextApplicationCommandTarget
{
public:
    MultiDeviceProfileContainer (CustomLookAndFeel* lookAndFeel, IApplicationCommandRegisterAndRemove* commandRegister);
    ~MultiDeviceProfileContainer() override;

    MultiDeviceProfileManagement& getManagement() const noexcept { return *management; }

    void firstHardwareCheckComplete() override;
    void resetFirstHardwareCheck() override;
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override;

    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override;

    static constexpr int panelWidth = 200;

private:
    MultiDeviceProfileManagement* management;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiDeviceProfileContainer)
};
