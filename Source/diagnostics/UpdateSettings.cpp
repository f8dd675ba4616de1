/*
 * Looks up each update setting by its key in SettingsFile on every call, with a built-in default
 * as the fallback; both base addresses are given a closing slash, so a name can be appended
 * directly.
 */
#include "diagnostics/UpdateSettings.h"
#include "common/SettingsFile.h"

namespace UpdateSettings
{

namespace
{
    juce::String withTrailingSlash (juce::String s)
    {
        // "a/b" becomes "a/b/", while an empty setting stays empty instead of turning into "/".
        return s.isEmpty() || s.endsWithChar ('/') ? s : s + "/";
    }
}

juce::String bucket()           { return SettingsFile::getString ("updateBucket", "olvex-app-updates"); }
juce::String region()           { return SettingsFile::getString ("updateRegion", "us-west-1"); }
juce::String endpoint()         { return SettingsFile::getString ("updateEndpoint", {}); }
juce::String downloadBase()     { return withTrailingSlash (SettingsFile::getString ("updateDownloadBase", "https://olvex-app-updates.s3.us-west-1.amazonaws.com/")); }
juce::String releaseNotesBase() { return withTrailingSlash (SettingsFile::getString ("releaseNotesBase", "https://www.olvex.invalid/release-notes/")); }
juce::String signingPublicKey() { return SettingsFile::getString ("updateSigningPublicKey", {}); }

} // namespace UpdateSettings
