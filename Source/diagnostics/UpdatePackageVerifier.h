#pragma once

#include <JuceHeader.h>

/** Checks an installer package against its detached Ed25519 signature before it is handed on. */
namespace UpdatePackageVerifier
{
    /** Reads a signature as served next to a package: 64 raw bytes, or their standard base64. */
    juce::MemoryBlock decodeSignature (const juce::MemoryBlock& served);

    /** True only when `package` is a regular file (not reached through a link), not empty, and
        `signature` is a valid signature of its whole content by the key (base64 of 32 bytes).
        Otherwise false with the reason in `error`. */
    bool verify (const juce::File& package, const juce::MemoryBlock& signature,
                 const juce::String& publicKeyBase64, juce::String& error);
}
