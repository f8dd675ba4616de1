/*
 * Declares a panel that listens to its own boxes, timer and device check, so that user choices and
 * saved ones meet in one private routing method. An index from 0 to 3 ties together a channel's
 * name, label and box, while its router is found by name. The public routing methods change the
 * routers alone; saving a choice and setting the box text happen in comboBoxChanged and
 * setComboBoxText.
 */
#pragma once
// The Studio's outgoing link channels: for each, the input device (in practice a mix of the
// plug-in) routed into it, stored under the channel's name and applied again at start, after a
// wake and when the link's channel count changes. Message thread.
#include "DynamicContentsComboBox.h"
#include "common/ClockTimer.h"
#include "systemaudio/DeviceAvailabilityChecker.h"
#include "systemaudio/IAudioRouter.h"

#include <array>
#include <map>
#include <memory>

class CustomLookAndFeel;

class StudioOutgoingLinkAssignments : public juce::Component,
                                      public juce::ComboBox::Listener,
                                      public olvex::ClockTimer,
                                      public DeviceAvailabilityChecker::Listener
{
public:
    explicit StudioOutgoingLinkAssignments (CustomLookAndFeel* look);
    ~StudioOutgoingLinkAssignments() override;

    static bool isStudioSetToSingleChannelMode();
    static std::vector<juce::String> getLinkChannelComboBoxItems();

    void routeLink1 (juce::String const& item);
    void routeLink2 (juce::String const& item);
    void routeLink3 (juce::String const& item);
    void routeLink4 (juce::String const& item);
    void unrouteLink (juce::String const& channel);

    void comboBoxChanged (juce::ComboBox*) override;
    void setComboBoxText();
    void appResumeAction();
    void deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing) override;
    void timerCallback() override;
    void driverProfileChanged();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int channelCount = 4;
    // Each name is label text, settings key and router key in one, so changing it loses the user's
    // saved choice for that channel.
    static constexpr std::array<const char*, channelCount> channelNames { "Link Out", "Link 2 Out", "Link 3 Out", "Link 4 Out" };
    static constexpr const char* noAssignment = "No Assignment";
    static constexpr const char* chooseText = "Choose Audio to output...";
    static constexpr int resumeStartDelayMs = 500;
    static constexpr int resumeFinalWaitMs = 3000;
    // The wait before routing when devices are missing or the driver profile has changed.
    static constexpr int applyDelayMs = 3000;

    // There is no range check: channel must be 0 to 3.
    DynamicContentsComboBox& getComboBox (int channel) noexcept { return *linkComboBoxes[(size_t) channel]; }
    juce::Label& getLinkLabel (int channel) noexcept { return *linkLabels[(size_t) channel]; }
    /** The router of a routed channel; null when the channel is not routed. */
    IAudioRouter* getRouter (const juce::String& channel) const;
    // The pointer is good only until the next appResumeAction(), which replaces the checker.
    DeviceAvailabilityChecker* getAvailabilityChecker() const noexcept { return availabilityChecker.get(); }

private:
    void routeLink (int channel, juce::String const& item);
    void showChannelsTwoToFour (bool shown);
    juce::String stored (int channel) const;

    // Not owned; it has to outlive the panel.
    CustomLookAndFeel* look;
    juce::Label headingLabel;
    std::array<std::unique_ptr<juce::Label>, channelCount> linkLabels;
    std::array<std::unique_ptr<DynamicContentsComboBox>, channelCount> linkComboBoxes;
    // Holds an entry only for channels that have been routed and not unrouted since.
    std::map<juce::String, std::shared_ptr<IAudioRouter>> routers;
    std::unique_ptr<DeviceAvailabilityChecker> availabilityChecker;

    JUCE_DECLARE_NON_COPYABLE (StudioOutgoingLinkAssignments)
};
