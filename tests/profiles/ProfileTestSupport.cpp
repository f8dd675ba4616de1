#include "ProfileTestSupport.h"

#include "profiles/ProfileFiles.h"

namespace olvex::test
{

void TestMixerData::SaveToTree (std::shared_ptr<juce::ValueTree> profile)
{
    if (profile == nullptr)
        return;

    auto mixer = profile->getOrCreateChildWithName ("mixerTree", nullptr);
    mixer.setProperty ("mixerDeviceType", type == HardwareType::Mix ? 1 : 2, nullptr);
    mixer.setProperty ("mixerSN", "", nullptr);
    mixer.setProperty ("mixerCount", 1, nullptr);
    mixer.setProperty ("pldFaderAutoAdded", false, nullptr);
    mixer.setProperty ("activeFader", 0, nullptr);

    auto fader = mixer.getOrCreateChildWithName ("mixer0", nullptr);
    fader.setProperty ("mixerName", "Game", nullptr);
    fader.setProperty ("mixerHPLevel", 0.75, nullptr);
    fader.setProperty ("faderColourBarColour", (int) 0xFFEC373D, nullptr);
    fader.setProperty ("mixScreenRoutedDeviceCount", 1, nullptr);
    fader.setProperty ("mixScreenRoutedDevice0", "Speakers", nullptr);

    auto listening = mixer.getOrCreateChildWithName ("listeningDeviceTree", nullptr);
    listening.setProperty ("topListeningDevice", "Headphones", nullptr);
    listening.setProperty ("topListeningDevicevol", 0.5, nullptr);

    if (type != HardwareType::Mix)
        mixer.getOrCreateChildWithName ("routingTableTreeChatMix", nullptr).setProperty ("routeOlvexMic1", true, nullptr);
}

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
