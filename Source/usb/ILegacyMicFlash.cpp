/*
 * Keeps the process-wide flasher in an atomic pointer, with a do-nothing object standing in for
 * null.
 */
#include "usb/ILegacyMicFlash.h"

#include <atomic>

namespace
{
std::atomic<ILegacyMicFlash*> installed { nullptr };
}

ILegacyMicFlash& ILegacyMicFlash::get()
{
    static ILegacyMicFlash silent;
    auto* f = installed.load();
    return f != nullptr ? *f : silent;
}

void ILegacyMicFlash::install (ILegacyMicFlash* flash) { installed = flash; }
