#pragma once

#include <string>

/** Which of the plug-in's four microphone-wrapper slots a connected Mic or Studio holds (kept by the
    per-device driver modes). Main thread only. */
class IMicWrapperSlots
{
public:
    virtual ~IMicWrapperSlots() = default;
    /** The slot's name ("MIC1" .. "MIC4"); false, slug untouched, when the serial holds none. */
    virtual bool MicOrStudioMicSerialNumberToSlug (std::string serial, std::string& slug) { return false; }
};
