#include "devices/StudioParameterData.h"

StudioParameterData::StudioParameterData (Reader reader) : ParameterRowTable (std::move (reader)) {}

void StudioParameterData::initializeParameters()
{
    clearRows();

    // System block: the Studio has no index 14; its 0x1400 (index 12) is the second-computer
    // channel mode, which the registry writes.
    addParameter (0, 0x800, true, false);
    addParameter (1, 0x1100, false, false);
    addParameter (2, 0x700, true, true);
    addParameter (3, 0x400, true, true);
    addParameter (4, 0x1200, false, false);
    addParameter (5, 0xF00, false, false);
    addParameter (6, 0x1000, false, true);
    addParameter (7, 0x20A, false, false);
    addParameter (8, 0x1300, false, false);
    addParameter (9, 0x100, false, false);
    addParameter (10, 0x1500, false, true);
    addParameter (11, 0x1600, false, false);
    addParameter (12, 0x1400, false, false);
    addParameter (13, 0x600, false, false);

    addSharedRows (true);
}
