// The audio units under their own framework name.
#pragma once

#include <AudioToolbox/AudioUnit.h>
