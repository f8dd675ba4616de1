#pragma once

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <map>
#include <memory>
#include <set>

class HeadsetTreeAndParameterManagement;
class MicTreeData;

/** The headset pages' profiles: the headset's model and its pusher, the last profile chosen for
    each headset, and the headsets whose profile still has to reach them (chosen while another
    headset was shown, or while none was bound). Works on the page's device slot, read at each use.
    Message thread. */
class HeadsetProfileStore
{
public:
    explicit HeadsetProfileStore (std::shared_ptr<HeadsetParameterInterface>& deviceSlot);
    ~HeadsetProfileStore();

    const std::shared_ptr<MicTreeData>& getModel() const noexcept { return model; }

    /** Loads the serial's last profile into the model (none: the model's defaults). */
    void loadFor (const juce::String& serial);
    /** Makes the tree current for the serial and sends it to the bound headset: behind a dongle
        as the dongle's bulk write, on its cable through the pusher. */
    void push (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree);
    /** A headset shown: its pending profile is sent again; it stays pending. */
    void resendIfPending (const juce::String& serial);
    /** The bound headset asked for its settings again: its pending profile is loaded and sent,
        and no longer pending. */
    void sendPendingOnRequest (const juce::String& serial);

    void remember (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree) { trees[serial] = std::move (tree); }
    void markPending (const juce::String& serial) { pending.insert (serial); }
    void clearPending (const juce::String& serial) { pending.erase (serial); }
    bool isPending (const juce::String& serial) const { return pending.count (serial) != 0; }

private:
    std::shared_ptr<juce::ValueTree> treeOf (const juce::String& serial) const;

    std::shared_ptr<HeadsetParameterInterface>& device;
    std::shared_ptr<MicTreeData> model;
    std::shared_ptr<HeadsetTreeAndParameterManagement> pusher;
    std::map<juce::String, std::shared_ptr<juce::ValueTree>> trees;
    std::set<juce::String> pending;

    JUCE_DECLARE_NON_COPYABLE (HeadsetProfileStore)
};
