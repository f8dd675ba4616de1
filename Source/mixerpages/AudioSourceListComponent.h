#pragma once
// The "AUDIO SOURCES" panel of the Mix page: four columns of draggable source rows (recording
// devices, playback devices, applications, the Listening Device) kept in line with the four
// source lists, refreshed every second on the application clock. Message thread.
#include "AudioSourceComponent.h"
#include "common/ClockTimer.h"
#include "mixer/AudioSourceListBase.h"

#include <JuceHeader.h>

#include <array>
#include <memory>
#include <vector>

class AudioSourceListComponent : public juce::Component,
                                 public AudioSourceListBase::Listener,
                                 public IAudioSourceAssignmentNotification,
                                 public olvex::ClockTimer
{
public:
    using Rows = std::vector<std::shared_ptr<AudioSourceComponent>>;

    AudioSourceListComponent (CustomLookAndFeel* look, std::vector<std::shared_ptr<SystemAudioControl>> facades,
                              IAudioSourceAssignmentNotification* assignmentNotification,
                              IMixerAudioSourceListUpdate* connectivityListener, std::shared_ptr<SourceNameList> sourceNameList,
                              IAudioSourceDisplayNameChangeListener* displayNameListener);
    ~AudioSourceListComponent() override;

    void SourceListChanged (AudioSourceListBase* list) override;
    void updateSourceFaderAssignment (const juce::String& sourceName, int faderIndex, const juce::Colour& colour) override;
    void clearSourceFaderAssignments() override;
    void updateMixerComponentSourceConnectivity();

    void updateInputDeviceComponentList();
    void updateOutputDeviceComponentList();
    void updateAudioAppComponentList();
    void updateListeningDeviceList();

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A facade of a Mix device that arrived or left, for the three system lists. */
    void addAudioControl (const std::shared_ptr<SystemAudioControl>& facade);
    void removeAudioControl (const std::shared_ptr<SystemAudioControl>& facade);

    const Rows& getRows (AudioSourceType type) const;
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getHeaderLabel (int column) noexcept { return *headerLabels[(size_t) column]; }

    /** u, the column width D and the row height E of a panel of that size. */
    struct Metrics
    {
        int u, columnWidth, rowHeight;
        static Metrics of (int width, int height);
    };

private:
    void updateColumn (AudioSourceListBase& list, Rows& rows);
    std::shared_ptr<AudioSourceComponent> makeRow (const std::shared_ptr<AudioSourceListItem>& item);
    std::array<AudioSourceListBase*, 3> systemLists() const;

    std::vector<std::shared_ptr<SystemAudioControl>> systemAudioControls;
    juce::Label titleLabel;
    std::array<std::unique_ptr<juce::Label>, 4> headerLabels;
    std::shared_ptr<InputDeviceSourceList> inputList;
    std::shared_ptr<OutputDeviceSourceList> outputList;
    std::shared_ptr<ApplicationSourceList> applicationList;
    std::shared_ptr<OtherSourcesList> otherList;
    Rows inputRows, outputRows, applicationRows, otherRows;
    IAudioSourceAssignmentNotification* assignmentNotification;
    IMixerAudioSourceListUpdate* connectivityListener;
    std::shared_ptr<SourceNameList> sourceNameList;
    IAudioSourceDisplayNameChangeListener* displayNameListener;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (AudioSourceListComponent)
};
