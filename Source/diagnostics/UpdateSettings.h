#pragma once

#include <JuceHeader.h>

/** Addresses and keys of the update service, each a user setting with a built-in default. */
namespace UpdateSettings
{
    /** "updateBucket": the public bucket holding the manifest and the installers. */
    juce::String bucket();
    /** "updateRegion": the bucket's region, "us-west-1" by default. */
    juce::String region();
    /** "updateEndpoint": empty for the storage service's own endpoint, else "host[:port]" or
        "scheme://host[:port]" (plain http only for a loopback host). */
    juce::String endpoint();
    /** "updateDownloadBase": the bucket's public HTTPS base address, ending in "/". */
    juce::String downloadBase();
    /** "releaseNotesBase": the release-notes site, ending in "/". */
    juce::String releaseNotesBase();
    /** "updateSigningPublicKey": base64 of the 32-byte Ed25519 key that signs installers. Empty
        by default, so no installer passes until the key is configured. */
    juce::String signingPublicKey();
}
