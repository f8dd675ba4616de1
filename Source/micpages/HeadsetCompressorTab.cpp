/*
 * Binds the shared compressor page to the headset's parameter ids; the simple group starts at the
 * threshold id and the advanced one five ids later, 111 and 116.
 */
#include "micpages/HeadsetCompressorTab.h"

HeadsetCompressorTab::HeadsetCompressorTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot,
                                            CustomLookAndFeel* lookAndFeel)
    : CompressorBinding (deviceSlot, lookAndFeel,
                         { HeadsetAudioParameters::CompressorMode, HeadsetAudioParameters::CompressorOn,
                           (unsigned) HeadsetAudioParameters::CompressorThreshold,
                           (unsigned) HeadsetAudioParameters::CompressorThreshold + 5 })
{
}

HeadsetCompressorTab::~HeadsetCompressorTab() = default;
