#pragma once

#include <CoreGraphics/CGEvent.h>
#include <CoreGraphics/CGEventTypes.h>
