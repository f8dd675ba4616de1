#pragma once

#include <cstdint>

/** The state of one device in a firmware batch, as its row in the batch dialog shows it. The log
    names each state by the word after it. */
enum class FirmwareDeviceUiState : std::int32_t
{
    UpToDate = 0,      // "up to date"
    UpdateQueued = 1,  // "needs update"
    Updating = 2,      // "updating"
    Complete = 3,      // "complete"
    ConnectViaUsb = 4, // "no USB link"
    Failed = 5         // "FAILED"
};
