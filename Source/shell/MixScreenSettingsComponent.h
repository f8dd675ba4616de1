#pragma once

#include "shell/DeviceNameListeners.h"
#include "shell/SettingsComponentBase.h"

#include <memory>

/** The Mix Screen's settings page: the device frame for the one connected Mix Screen, whose name
    the user can change. A rename goes to the Mix Screen name handler; the page shows the new name
    when the handler's broadcast comes back through its container. */
class MixScreenSettingsComponent : public SettingsComponentBase
{
public:
    explicit MixScreenSettingsComponent (CustomLookAndFeel* lookAndFeel);

    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label* label) override;

    /** The Mix Screen name handler, given once the main component has it. */
    void setNameHandler (std::shared_ptr<IMixScreenNameChangeAction> handler) { nameHandler = std::move (handler); }

private:
    std::shared_ptr<IMixScreenNameChangeAction> nameHandler;

    JUCE_DECLARE_NON_COPYABLE (MixScreenSettingsComponent)
};
