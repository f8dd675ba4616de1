#pragma once

#include "common/ISystemAudioOutputControl.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

/** A headset's audio endpoints with a volume control each, through a system-audio facade of its
    own: the output devices whose display name holds "OLVEX Headset" ("OLVEX Headset Wireless"
    behind a dongle), and among them the one the endpoint picker chooses as the headphones.
    The facade keeps the controls until they are detached. Message thread only. */
class HeadsetOutputEndpoints
{
public:
    /** The endpoints as the system lists them at one moment. */
    struct Listing
    {
        juce::StringArray names;
        juce::String chosen;
        bool operator== (const Listing&) const = default;
    };

    HeadsetOutputEndpoints();
    ~HeadsetOutputEndpoints();

    /** The headset's endpoints now, attaching nothing; empty without a facade. */
    Listing list (HeadsetParameterInterface& device);

    /** Makes a control per listed name, `counterpart` hearing of their volume changes. */
    void attach (const Listing& endpoints, IVolumeControl* counterpart);
    /** Removes every control made. */
    void detach();
    /** Re-attaches when the listing changed since the last attach; returns whether it did. */
    bool refresh (HeadsetParameterInterface& device, IVolumeControl* counterpart);

    bool hasFacade() const { return facade != nullptr; }
    bool isAttached() const { return ! attached.names.isEmpty(); }
    const juce::StringArray& getNames() const { return attached.names; }
    const juce::String& getChosenName() const { return attached.chosen; }
    /** The chosen endpoint's control; null when none is attached or chosen. */
    IVolumeControl* getChosenControl() const { return chosenControl; }
    /** One per attached name, in attach order (null where the facade made none). */
    const std::vector<IVolumeControl*>& getControls() const { return controls; }

private:
    std::unique_ptr<ISystemAudioOutputControl> facade;
    Listing attached;
    std::vector<IVolumeControl*> controls;
    IVolumeControl* chosenControl = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HeadsetOutputEndpoints)
};
