#pragma once
// The Mix's settings page: the common device frame in the Mix's form, whose rename goes to the
// Mix name handler. The page shows the new name when the handler's broadcast comes back through
// its container. Message thread.
#include "shell/DeviceNameListeners.h"
#include "shell/SettingsComponentBase.h"

#include <memory>

class MixSettingsComponent : public SettingsComponentBase
{
public:
    explicit MixSettingsComponent (CustomLookAndFeel* lookAndFeel);

    void labelTextChanged (juce::Label* label) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The Mix name handler, given once the main component has it. */
    void setNameHandler (std::shared_ptr<IMixNameChangeActionBroadcaster> handler) { nameHandler = std::move (handler); }

private:
    std::shared_ptr<IMixNameChangeActionBroadcaster> nameHandler;

    JUCE_DECLARE_NON_COPYABLE (MixSettingsComponent)
};
