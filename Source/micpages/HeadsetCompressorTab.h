#pragma once

#include "micpages/CompressorTab.h"

/** The "COMPRESSOR" tab of the headset microphone page: ids 109 (mode), 110 (on), 111-115 simple
    and 116-120 advanced. */
class HeadsetCompressorTab : public olvex::micpages::CompressorBinding<HeadsetParameterInterface, HeadsetAudioParameters>
{
public:
    HeadsetCompressorTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~HeadsetCompressorTab() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetCompressorTab)
};
