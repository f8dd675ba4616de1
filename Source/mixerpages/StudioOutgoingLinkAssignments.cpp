/*
 * Shows a label and a device box per link channel and keeps a router for each routed channel. A
 * choice in a box is routed and saved at once by comboBoxChanged. Saved choices take a longer way:
 * appResumeAction starts a check for the saved devices, deviceAvailabilityCheckComplete applies
 * them right away or through the timer, and setComboBoxText does the routing and fills the boxes.
 * Both ways end in routeLink, which replaces or drops the channel's router. Single-channel mode,
 * read from the settings when needed, decides whether channels 2 to 4 take part.
 */
#include "StudioOutgoingLinkAssignments.h"

#include "AssignmentPanelStyle.h"
#include "common/SettingsFile.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/MacDefaultDeviceManagement.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
// What stored() gives for a channel without a saved choice. It differs from noAssignment, which is
// saved as a choice of its own.
constexpr const char* notFound = "NF";
}

StudioOutgoingLinkAssignments::StudioOutgoingLinkAssignments (CustomLookAndFeel* lookAndFeel) : look (lookAndFeel)
{
    setLookAndFeel (look);
    olvex::assignmentPanel::styleLabel (headingLabel, look, "Outgoing Studio Link Assignments", juce::Colour (0xffa5a2a9));
    addAndMakeVisible (headingLabel);
    for (int channel = 0; channel < channelCount; ++channel)
    {
        auto& label = linkLabels[(size_t) channel];
        label = std::make_unique<juce::Label>();
        olvex::assignmentPanel::styleLabel (*label, look, channelNames[(size_t) channel], juce::Colour (0xff7b797f));
        auto& combo = linkComboBoxes[(size_t) channel];
        combo = std::make_unique<DynamicContentsComboBox> (channelNames[(size_t) channel], &getLinkChannelComboBoxItems);
        olvex::assignmentPanel::styleComboBox (*combo, look);
        combo->addListener (this);
        addChildComponent (*label);
        addChildComponent (*combo);
    }
    linkLabels[0]->setVisible (true);
    linkComboBoxes[0]->setVisible (true);
    // This has to come before appResumeAction, which reads the boxes' visibility to choose the
    // channels whose devices it waits for.
    showChannelsTwoToFour (! isStudioSetToSingleChannelMode());
    appResumeAction();
}

StudioOutgoingLinkAssignments::~StudioOutgoingLinkAssignments()
{
    // The checker reports to this object, so it goes first, while the rest is still whole.
    availabilityChecker.reset();
    stopTimer();
    for (auto& combo : linkComboBoxes)
        combo->removeListener (this);
    setLookAndFeel (nullptr);
}

bool StudioOutgoingLinkAssignments::isStudioSetToSingleChannelMode()
{
    // The setting is phrased the other way round: true means four channels, and the false passed
    // as default gives single-channel mode.
    return ! SettingsFile::getBool ("secondPCisfourChannel", false);
}

std::vector<juce::String> StudioOutgoingLinkAssignments::getLinkChannelComboBoxItems()
{
    // This entry comes first and is there even without recording devices. The name filter below is
    // case-sensitive: "Studio Link Out" would be dropped, "Studio Audience Mix" kept.
    std::vector<juce::String> items { noAssignment };
    for (auto& name : MacDefaultDeviceManagement().getRecordingDevices())
        if (! name.contains ("Link") && ! name.contains ("LDM"))
            items.push_back (name);
    return items;
}

juce::String StudioOutgoingLinkAssignments::stored (int channel) const
{
    return SettingsFile::getString (channelNames[(size_t) channel], notFound);
}

IAudioRouter* StudioOutgoingLinkAssignments::getRouter (const juce::String& channel) const
{
    auto found = routers.find (channel);
    return found != routers.end() ? found->second.get() : nullptr;
}

//==============================================================================
void StudioOutgoingLinkAssignments::routeLink (int channel, juce::String const& item)
{
    const juce::String name = channelNames[(size_t) channel];
    if (item == noAssignment)
    {
        unrouteLink (name);
        return;
    }
    // A replaced router removes its relay as it goes.
    auto router = std::make_shared<CorvadineAudioRouter> (HardwareType::Studio);
    // Storing the new router first lets go of the old one before the new one starts on the same
    // channel.
    routers[name] = router;
    router->routeAudioToLinkOutputChannel (item, name);
}

void StudioOutgoingLinkAssignments::routeLink1 (juce::String const& item) { routeLink (0, item); }
void StudioOutgoingLinkAssignments::routeLink2 (juce::String const& item) { routeLink (1, item); }
void StudioOutgoingLinkAssignments::routeLink3 (juce::String const& item) { routeLink (2, item); }
void StudioOutgoingLinkAssignments::routeLink4 (juce::String const& item) { routeLink (3, item); }

void StudioOutgoingLinkAssignments::unrouteLink (juce::String const& channel)
{
    if (auto found = routers.find (channel); found != routers.end())
    {
        found->second->stopRoutingAudio();
        routers.erase (found);
    }
}

void StudioOutgoingLinkAssignments::comboBoxChanged (juce::ComboBox* box)
{
    for (int channel = 0; channel < channelCount; ++channel)
        if (box == linkComboBoxes[(size_t) channel].get())
        {
            const auto item = linkComboBoxes[(size_t) channel]->getSelectedItemString();
            routeLink (channel, item);
            // "No Assignment" is saved as well, so the next setComboBoxText finds it, unroutes the
            // channel and doesn't pick a default.
            SettingsFile::set (channelNames[(size_t) channel], item);
        }
}

void StudioOutgoingLinkAssignments::setComboBoxText()
{
    const auto first = stored (0);
    if (first != notFound)
    {
        routeLink1 (first);
        // Without dontSendNotification, comboBoxChanged would route and save the same item a
        // second time.
        linkComboBoxes[0]->setText (first, juce::dontSendNotification);
    }
    else
    {
        // With nothing saved for the first channel, the first device whose name holds both texts
        // is routed and saved, so later calls take the branch above. Without a match, box and
        // router stay as they are.
        for (auto& item : getLinkChannelComboBoxItems())
            if (item.contains ("Audience Mix") && item.contains ("OLVEX Studio"))
            {
                routeLink1 (item);
                linkComboBoxes[0]->setText (item, juce::dontSendNotification);
                SettingsFile::set (channelNames[0], item);
                break;
            }
    }
    if (isStudioSetToSingleChannelMode())
        return;
    for (int channel = 1; channel < channelCount; ++channel)
    {
        const auto value = stored (channel);
        if (value != notFound)
        {
            routeLink (channel, value);
            linkComboBoxes[(size_t) channel]->setText (value, juce::dontSendNotification);
        }
        else
        {
            // Only a prompt: nothing is routed or saved, so the channel still counts as never
            // chosen.
            linkComboBoxes[(size_t) channel]->setText (chooseText, juce::dontSendNotification);
        }
    }
}

void StudioOutgoingLinkAssignments::appResumeAction()
{
    std::vector<juce::String> expected;
    // isVisible() is the box's own flag, so channels 2 to 4 count when their boxes are switched
    // on, whether or not the panel is on screen.
    for (int channel = 0; channel < channelCount; ++channel)
        if (const auto value = stored (channel); value != notFound && (channel == 0 || linkComboBoxes[(size_t) channel]->isVisible()))
            expected.push_back (value);
    availabilityChecker.reset();
    availabilityChecker = std::make_unique<DeviceAvailabilityChecker> (this, expected, resumeStartDelayMs, resumeFinalWaitMs, 0);
}

void StudioOutgoingLinkAssignments::deviceAvailabilityCheckComplete (std::vector<juce::String>, std::vector<juce::String> missing)
{
    // Missing devices only put the routing off by applyDelayMs, 3 seconds; it then goes ahead
    // without a second check.
    if (missing.empty())
        setComboBoxText();
    else
        startTimer (applyDelayMs);
}

void StudioOutgoingLinkAssignments::timerCallback()
{
    stopTimer();
    setComboBoxText();
}

void StudioOutgoingLinkAssignments::showChannelsTwoToFour (bool shown)
{
    for (int channel = 1; channel < channelCount; ++channel)
    {
        linkLabels[(size_t) channel]->setVisible (shown);
        linkComboBoxes[(size_t) channel]->setVisible (shown);
    }
}

void StudioOutgoingLinkAssignments::driverProfileChanged()
{
    showChannelsTwoToFour (! isStudioSetToSingleChannelMode());
    resized();
    repaint();
    startTimer (applyDelayMs);
}

//==============================================================================
void StudioOutgoingLinkAssignments::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, 0, 1, getHeight());
}

void StudioOutgoingLinkAssignments::resized()
{
    const auto layout = olvex::assignmentPanel::Layout::of (*this, headingLabel, look);
    int y = headingLabel.getBottom();
    const int shown = isStudioSetToSingleChannelMode() ? 1 : channelCount;
    for (int channel = 0; channel < channelCount; ++channel)
    {
        linkLabels[(size_t) channel]->setFont (layout.font);
        if (channel >= shown)
            continue;
        // Each row is placed from the y the last one returned; in single-channel mode shown is 1,
        // so only channel 0 gets here.
        y = layout.placeRow (*linkLabels[(size_t) channel], *linkComboBoxes[(size_t) channel], y);
    }
}
