/*
 * Supplies the profile tests with a created device folder, a fixture path below the directory in
 * OLVEX_PROFILE_FIXTURES, and an XML reader that returns an invalid tree when parsing fails.
 */
#include "ProfileTestSupport.h"

#include "profiles/ProfileFiles.h"

namespace olvex::test
{

juce::File deviceFolder (const juce::String& folderName)
{
    auto folder = ProfileFiles::profilesFolder().getChildFile (folderName);
    folder.createDirectory();
    return folder;
}

juce::File fixture (const juce::String& name)
{
    return juce::File (OLVEX_PROFILE_FIXTURES).getChildFile (name);
}

juce::ValueTree readTree (const juce::File& file)
{
    if (auto xml = juce::parseXML (file))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

} // namespace olvex::test
