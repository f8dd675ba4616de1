#include "devices/MicParameterData.h"

MicParameterData::MicParameterData (Reader reader) : ParameterRowTable (std::move (reader)) {}

void MicParameterData::initializeParameters()
{
    clearRows();

    // System block: 7 and 9 to 13 do not exist on the Mic; 14 is its USB mode, 8 the suspend flag.
    addParameter (0, 0x700, true, false);
    addParameter (1, 0x1100, false, false);
    addParameter (2, 0x600, true, true);
    addParameter (3, 0x400, true, true);
    addParameter (4, 0x1200, false, false);
    addParameter (5, 0xF00, false, false);
    addParameter (6, 0x1000, false, true);
    addParameter (14, 0x1400, true, false);
    addParameter (8, 0x1300, false, false);

    addSharedRows (false);
}
