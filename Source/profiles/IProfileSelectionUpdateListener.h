#pragma once

// Declared with the shell, which the main component implementing it sits in.
#include "shell/IProfileSelectionUpdateListener.h"
