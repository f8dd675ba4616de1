#pragma once

// Declared below the shell, whose main component and pages hold them.
#include "common/IHeadsetSerialNumberAndOSDeviceNameProvider.h"
