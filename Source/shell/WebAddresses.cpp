/*
 * Looks up the web pages the interface links to: each getter asks the settings on every call,
 * keeps no copy, and passes its literal as the fallback.
 */
#include "shell/WebAddresses.h"

#include "common/SettingsFile.h"

namespace olvex
{

juce::String getWebsiteAddress()
{
    return SettingsFile::getString ("websiteAddress", "https://www.olvex.invalid/go/website");
}

juce::String getCommunityAddress()
{
    return SettingsFile::getString ("communityAddress", "https://www.olvex.invalid/go/community");
}

juce::String getTermsOfServiceAddress()
{
    return SettingsFile::getString ("termsOfServiceAddress", "https://www.olvex.invalid/en-ca/pages/olvex-app-terms-of-service");
}

} // namespace olvex
