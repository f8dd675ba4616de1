/*
 * Holds three panels in equal columns. Until initializeComponents() has run the page is an empty
 * background and the panel getters return null, so owners must call it before they use them.
 */
#include "MixScreenDefaultDeviceAndAssignments.h"

MixScreenDefaultDeviceAndAssignments::MixScreenDefaultDeviceAndAssignments() = default;

MixScreenDefaultDeviceAndAssignments::~MixScreenDefaultDeviceAndAssignments()
{
    // Detached first, so a panel kept alive by another shared pointer no longer has this page as
    // its parent.
    removeAllChildren();
    linkPanel.reset();
    appAssignmentsPanel.reset();
    defaultDevicePanel.reset();
}

void MixScreenDefaultDeviceAndAssignments::initializeComponents (
    CustomLookAndFeel* look, juce::DragAndDropContainer* dragContainer, std::shared_ptr<SourceNameList> sourceNames,
    IMixScreenColourProvider* colours, std::shared_ptr<MixerAppAssignmentsManager> manager, HardwareType type,
    MixScreenDefaultDeviceAssignments::Listener* defaultDeviceListener, std::shared_ptr<SystemAudioControl> systemAudio,
    IVisibleMixerKnobListProvider* knobs, std::shared_ptr<ThesyconDllAndDeviceHandleManagement>, IMixerClockSourceControl*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    defaultDevicePanel = std::make_shared<MixScreenDefaultDeviceAssignments> (look, type, defaultDeviceListener);
    appAssignmentsPanel = std::make_shared<MixScreenAppAssignmentsUI> (look, dragContainer, std::move (sourceNames), colours,
                                                                       std::move (manager), std::move (systemAudio), knobs);
    addAndMakeVisible (*defaultDevicePanel);
    addAndMakeVisible (*appAssignmentsPanel);

    // Built for every hardware type, so that resized() and callers of getLinkPanel() find it; only
    // its visibility depends on the Studio.
    linkPanel = std::make_shared<StudioOutgoingLinkAssignments> (look);
    addChildComponent (*linkPanel);
    linkPanel->setVisible (type == HardwareType::Studio);
    // A size set earlier was ignored by the early return in resized(), so the layout is done now.
    resized();
}

void MixScreenDefaultDeviceAndAssignments::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void MixScreenDefaultDeviceAndAssignments::resized()
{
    // For a width of 900 a third is 300, capped at 250: the columns start at 0, 251 and 502, one
    // pixel apart.
    if (defaultDevicePanel == nullptr)
        return;
    // The link column keeps its place while hidden, so the application list stays the third.
    const int c = columnWidth (getWidth());
    const int h = getHeight();
    defaultDevicePanel->setBounds (0, 0, c, h);
    linkPanel->setBounds (defaultDevicePanel->getRight() + 1, 0, c, h);
    appAssignmentsPanel->setBounds (linkPanel->getRight() + 1, 0, c, h);
}
