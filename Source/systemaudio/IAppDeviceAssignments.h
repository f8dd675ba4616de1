#pragma once

// Declared below the shell, whose default-device dialog calls it.
#include "common/IAppDeviceAssignments.h"
