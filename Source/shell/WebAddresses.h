#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** The maker's pages the top toolbar links to: settings "websiteAddress" and "communityAddress",
    short links on the maker's domain unless set otherwise. */
juce::String getWebsiteAddress();
juce::String getCommunityAddress();

/** The application's terms of service, linked from the settings page: "termsOfServiceAddress". */
juce::String getTermsOfServiceAddress();

} // namespace olvex
