#pragma once
// The column of the assignments page that lists the applications producing audio, one row each,
// and below them the applications of a second computer linked through a Studio. Kept current by
// its own detection and by the assignment manager. Message thread.
#include "AudioApplicationDetectionThread.h"
#include "MixScreenAppAssignmentListItem.h"
#include "mixer/MixerAppAssignmentsManager.h"

#include <map>
#include <memory>
#include <vector>

/** A knob's colour changed: rows of that type are tinted anew. */
class IMixScreenAppAssignmentListItemNotification
{
public:
    virtual ~IMixScreenAppAssignmentListItemNotification() = default;
    virtual void updateKnobColour (olvexMixerKnobTypes) {}
};

class MixScreenAppAssignmentsUI : public juce::Component,
                                  public IMixScreenAppAssignmentListItemNotification,
                                  public AudioApplicationDetectionThread::Listener,
                                  public SourceNameList::Listener,
                                  public MixerAppAssignmentsManager::Listener,
                                  public MixScreenAppAssignmentListItem::Listener
{
public:
    /** `detectionService` is what the detection polls; by default the Mix Screen family's
        per-application assignments. */
    MixScreenAppAssignmentsUI (CustomLookAndFeel* look, juce::DragAndDropContainer* dragContainer, std::shared_ptr<SourceNameList> sourceNames,
                               IMixScreenColourProvider* colours, std::shared_ptr<MixerAppAssignmentsManager> manager,
                               std::shared_ptr<SystemAudioControl> systemAudio, IVisibleMixerKnobListProvider* knobs,
                               std::unique_ptr<IAppDeviceAssignments> detectionService = nullptr);
    ~MixScreenAppAssignmentsUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateKnobColour (olvexMixerKnobTypes type) override;
    void setNewAudioAppList (std::vector<juce::String> applications) override;
    void audioSourceDisplayNameChanged (const juce::String& internalName) override;
    void appAssignmentChanged (const juce::String& application) override;
    void appUnassigned (const juce::String& application) override;
    void appAssignedFromAppListItem (juce::String application, olvexMixerKnobTypes type, juce::String text) override;

    /** The second computer's applications: with a link channel (1 to 4), and without. */
    void setLinkAppAssignmentInfo (std::map<juce::String, int> withChannel, std::vector<juce::String> withoutChannel);

    const std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>>& getRows() const noexcept { return rows; }
    const std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>>& getSecondComputerRows() const noexcept { return secondRows; }
    juce::Label& getSecondHeader() noexcept { return secondHeader; }
    AudioApplicationDetectionThread& getDetection() noexcept { return *detection; }

private:
    std::shared_ptr<MixScreenAppAssignmentListItem> makeRow (const juce::String& application, olvexMixerKnobTypes type, bool secondComputer);
    static MixScreenAppAssignmentListItem* find (const std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>>& in,
                                                 const juce::String& application);

    CustomLookAndFeel* look;
    std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>> rows;
    juce::Label header { "Applications", "Applications" };
    std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>> secondRows;
    juce::Label secondHeader { "Applications (PC2)", "Applications (PC2)" };
    juce::DragAndDropContainer* dragContainer;
    std::shared_ptr<SourceNameList> sourceNames;
    IMixScreenColourProvider* colourProvider;
    std::shared_ptr<MixerAppAssignmentsManager> manager;
    std::shared_ptr<SystemAudioControl> systemAudio;
    IVisibleMixerKnobListProvider* knobListProvider;
    // Last: stopped first when the list goes, so no delivery reaches a half-destroyed list.
    std::unique_ptr<AudioApplicationDetectionThread> detection;

    JUCE_DECLARE_NON_COPYABLE (MixScreenAppAssignmentsUI)
};
