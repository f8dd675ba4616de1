/*
 * Stores and returns the Mix Screen's serial under one mutex, so a reader on another thread gets a
 * complete copy.
 */
#include "ThesyconDllAndDeviceHandleManagement.h"

#include <cstdio>

void ThesyconDllAndDeviceHandleManagement::setNewConnectedMixScreen (const juce::String& serial)
{
    std::printf ("The MixScreen %s\n", serial.toRawUTF8());
    std::lock_guard<std::mutex> guard (lock);
    if (mixScreenSerialNumber.isNotEmpty())
        std::printf ("WARNING: already had a MixScreen: %s\n", mixScreenSerialNumber.toRawUTF8());
    // Pushes both messages out at once, even where standard output is buffered because it goes to
    // a pipe or file.
    std::fflush (stdout);
    mixScreenSerialNumber = serial;
}

juce::String ThesyconDllAndDeviceHandleManagement::getMixScreenSerialNumber() const
{
    std::lock_guard<std::mutex> guard (lock);
    return mixScreenSerialNumber;
}
