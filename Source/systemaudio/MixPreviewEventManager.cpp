/*
 * Passes each announced mix to the listeners of one shared instance, created on the first
 * getInstance call.
 */
#include "MixPreviewEventManager.h"

MixPreviewEventManager& MixPreviewEventManager::getInstance()
{
    static MixPreviewEventManager instance;
    return instance;
}

void MixPreviewEventManager::mixPreviewChanged (mixerRecordingDevice mix)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.call ([mix] (Listener& l) { l.mixPreviewChanged (mix); });
}
