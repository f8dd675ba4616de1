#pragma once
// The list under a knob strip's faders: the applications of the knob's channel, the input devices
// that can be routed into it (ticked when routed), or the personal mix's listening devices. It
// routes nothing itself: ticks and drops go to its listener (the strip), which owns the routers.
// It keeps the device screen's source panel of the knob current. Message thread.
#include "MixScreenMixerInfoListItem.h"
#include "common/ClockTimer.h"
#include "systemaudio/DeviceAvailabilityChecker.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

class CustomLookAndFeel;
class IListeningDeviceUI;
class ITitleSourceColourPaneChangeListener;

class MixScreenMixerInfoList : public juce::Component,
                               public juce::DragAndDropTarget,
                               public juce::DragAndDropContainer,
                               public MixScreenMixerInfoListItem::Listener,
                               public olvex::ClockTimer,
                               public DeviceAvailabilityChecker::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** True when the device is now routed into the knob. */
        virtual bool routeDeviceToThisMixerInput (const juce::String& device) = 0;
        virtual void stopRoutingDeviceToThisMixerInput (const juce::String& device) = 0;
        virtual void applicationDroppedHereFromOtherMixer (const juce::String& application, bool secondPCApp) = 0;
    };

    static constexpr int retryDelayMs = 3000;
    static constexpr int checkerStartDelayMs = 500;
    static constexpr int checkerFinalWaitMs = 2000;

    MixScreenMixerInfoList (CustomLookAndFeel* look, olvexMixerKnobTypes knobType, std::shared_ptr<SourceNameList> sourceNames,
                            Listener* listener, juce::DragAndDropContainer* dragContainer);
    ~MixScreenMixerInfoList() override;

    /** Input devices (Mic, the hardware inputs): rows that route. */
    bool isDeviceList() const noexcept;
    bool isLinkList() const noexcept;

    void setListOfItems (std::vector<juce::String> names, std::vector<juce::String> routedNames);
    /** The panel's two listening devices (those that have a name), the selected one ticked. */
    void showListeningDevices (IListeningDeviceUI& panel);
    void appAssigned (const juce::String& name);
    void appUnassigned (const juce::String& name);
    void appDisplayNameChanged (const juce::String& name);
    void updateCheckboxStatesForTheseRoutedDevices (const std::vector<juce::String>& names);
    void rerouteRoutedHardware();

    bool selectOlvexMic();
    void selectStudioMic();
    bool selectHeadsetMic();
    bool selectDongleMic();
    bool isOlvexMicChecked() const;
    bool isStudioMicChecked() const;
    juce::String getOlvexMicName() const;
    juce::String getStudioMicName() const;

    void updateToScreen();
    void setAccentColour (juce::Colour c);
    void setTitleSourceColourPaneListener (ITitleSourceColourPaneChangeListener* pane) noexcept { titlePane = pane; }

    const std::vector<std::shared_ptr<MixScreenMixerInfoListItem>>& getRows() const noexcept { return rows; }
    /** The rows in the order they are shown. */
    std::vector<MixScreenMixerInfoListItem*> getScreenOrder() const;
    /** The first row of that internal name, or null. */
    MixScreenMixerInfoListItem* findRow (const juce::String& internalName) const;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void mixScreenInfoListItemClicked (const juce::String& internalName) override;
    void mixScreenInfoListItemDisplayNameChanged() override;
    void deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing) override;
    void timerCallback() override;

    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct MixScreenMixerInfoListTestAccess;

    enum class MakerDevice
    {
        mic,
        studio,
        headset,
        dongle
    };
    MixScreenMixerInfoListItem* findMakerDevice (MakerDevice which) const;
    /** Ticks and routes the maker's device row; false when there is none. */
    bool selectMakerDevice (MakerDevice which);
    std::shared_ptr<MixScreenMixerInfoListItem> makeRow (const juce::String& name);

    const olvexMixerKnobTypes knobType;
    std::vector<std::shared_ptr<MixScreenMixerInfoListItem>> rows;
    juce::Colour accentColour { 0xff6cc16d };
    std::shared_ptr<SourceNameList> sourceNames;
    Listener* listener;
    ITitleSourceColourPaneChangeListener* titlePane = nullptr;
    juce::DragAndDropContainer* dragContainer;
    std::unique_ptr<DeviceAvailabilityChecker> availabilityChecker;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixScreenMixerInfoList)
};
