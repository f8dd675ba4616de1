/*
 * Keeps the last profile of each serial and the set of serials still waiting for theirs, and sends
 * them all through one model and one pusher. Pages remember and mark profiles; a later push
 * delivers them.
 */
#include "headphonepages/HeadsetProfileStore.h"

#include "headset/HeadsetTreeAndParameterManagement.h"
#include "parameters/MicTreeData.h"

// The pusher is built on the model, so model must stay declared before it.
HeadsetProfileStore::HeadsetProfileStore (std::shared_ptr<HeadsetParameterInterface>& slot)
    : device (slot), model (std::make_shared<MicTreeData> (HardwareType::Headset)),
      pusher (std::make_shared<HeadsetTreeAndParameterManagement> (slot, model))
{
}

HeadsetProfileStore::~HeadsetProfileStore() = default;

std::shared_ptr<juce::ValueTree> HeadsetProfileStore::treeOf (const juce::String& serial) const
{
    // Uses find so that a lookup adds no entry; null means unknown or stored empty.
    const auto it = trees.find (serial);
    return it != trees.end() ? it->second : nullptr;
}

void HeadsetProfileStore::loadFor (const juce::String& serial)
{
    // A serial seen for the first time gets its entry, empty.
    model->LoadFromTree (trees[serial]);
}

void HeadsetProfileStore::push (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree)
{
    // Comes before the device check, so the tree becomes current even with no headset bound.
    pusher->setCurrentValueTree (serial, std::move (tree));
    if (device == nullptr)
        return;
    if (device->isDongleDevice())
        device->setAllParametersOnDeviceFromProfile();
    else
        pusher->updateFromProfileTree();
}

void HeadsetProfileStore::resendIfPending (const juce::String& serial)
{
    if (auto tree = treeOf (serial); isPending (serial) && tree != nullptr)
        push (serial, tree);
}

void HeadsetProfileStore::sendPendingOnRequest (const juce::String& serial)
{
    // Without a device the mark stays, and a later request can still deliver the profile.
    if (! isPending (serial) || device == nullptr)
        return;
    if (auto tree = treeOf (serial); tree != nullptr)
    {
        model->LoadFromTree (tree);
        push (serial, tree);
    }
    // Also reached when no tree is stored, as there is nothing to send.
    clearPending (serial);
}
