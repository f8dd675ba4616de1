// The mixer page's construction, what the container fills in, painting and layout. Its strips,
// hardware and interactions live in MixerComponentStrips.cpp, MixerComponentHardware.cpp and
// MixerComponentInteractions.cpp; the move to another software mixer in MixerComponentHandOver.cpp.
#include "MixerComponent.h"
#include "MixerComponentParts.h"

#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
using olvex::mixerPage::pageBackground;

constexpr juce::uint32 pageLockedAreaFill = 0xff3a383d;
constexpr juce::uint32 pageDarkOutline = 0xff0e0e11;
constexpr juce::uint32 pageAccent = 0xff23bcba;
constexpr juce::uint32 pageLinkYellow = 0xffffca14;
constexpr juce::uint32 pageGreyIcons = 0xff7b797f;
constexpr juce::uint32 pageMutedRed = 0xffdb363d;
} // namespace

/** Tells the Mix strips that the panel routed a newly selected device. */
struct MixerComponentRoutedRelay final : ListeningDeviceChangeUI::RoutedListener
{
    explicit MixerComponentRoutedRelay (std::vector<std::shared_ptr<MixerKnobAppUIBase>>& s) : strips (s) {}
    void activeDeviceRouted() override
    {
        // The cast yields null for strips of another kind and for empty entries, which are passed
        // over.
        for (auto& strip : strips)
            if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (strip.get()))
                mix->refreshAssignedSourceMeters();
    }
    // A reference to the page's own list, so strips added or removed later are covered without
    // telling the relay.
    std::vector<std::shared_ptr<MixerKnobAppUIBase>>& strips;
};

//==============================================================================
MixerComponent::MixerComponent (std::shared_ptr<MixerData> data, CustomLookAndFeel* lookAndFeel, HardwareType type, const juce::String& serial,
                                const juce::String& name, Listener* ownerToTell, std::shared_ptr<SourceNameList> names,
                                IAudioSourceDisplayNameChangeListener* displayNames,
                                std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputCoordinator,
                                std::shared_ptr<MixerAppAssignmentsManager> assignments, std::shared_ptr<DefaultDeviceSettingThread> upkeep,
                                std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, std::shared_ptr<IMixerControl> mixer,
                                IMixerClockSourceControl* clockSource, IApplicationCommandRegisterAndRemove* registry,
                                INextApplicationCommandTarget* next)
    : mixerData (std::move (data)),
      look (lookAndFeel),
      hardwareType (type),
      mixingDeviceType (HardwareType::Mix),
      serialNumber (serial),
      pageName (name),
      owner (ownerToTell),
      sourceNames (std::move (names)),
      displayNameListener (displayNames),
      outputDeviceCoordinator (std::move (outputCoordinator)),
      appAssignmentsManager (std::move (assignments)),
      defaultDeviceThread (std::move (upkeep)),
      deviceHandles (std::move (handles)),
      mixerControl (mixer),
      clockSourceControl (clockSource),
      commandRegistry (registry),
      nextCommandTarget (next)
{
    // The moved parameters (data, names, handles and others) are empty from here on, so the body
    // uses the members. mixer was copied and can still be read directly.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (mixerData != nullptr);
    appDevices = &MacMixScreenAppDeviceAssignmentsSingleton::getInstance();

    if (isMixScreen())
    {
        // The type comes from the mixer if there is one, else from the active clock source device,
        // else it is None. It must be settled before the add-source button and the panels are
        // built, as they receive it.
        if (mixer != nullptr)
            mixingDeviceType = mixer->getHardwareType();
        else if (clockSourceControl != nullptr)
            mixingDeviceType = clockSourceControl->getActiveMixerClockSourceDevice().type;
        else
            mixingDeviceType = HardwareType::None;
        pageName = mixScreenPageName;
        if (mixingDeviceType == HardwareType::Studio)
            stripLimitForArea = studioStripLimit;
    }

    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->addListener (this);
    buildMixerInputExistsMap();
    // The data has a single listener slot, so this page replaces whichever held it; the destructor
    // clears the slot only if it still points here.
    mixerData->listener = this;
    setLookAndFeel (look);

    // Only a Mix's own page creates a mixer, named after its serial number. The Mix Screen works
    // with the one passed in.
    if (! isMixScreen())
        ownMixer = std::make_shared<CorvadineMixer> ("Mix " + serialNumber, HardwareType::Mix, deviceHandles);
    else
    {
        addSourceButton = std::make_shared<AddMixerComponent> (look, mixingDeviceType);
        addSourceButton->setListener (this);
        // The area gets a pointer to the page's list, not a copy, so both work on the same order
        // of strips.
        unlockedArea = std::make_shared<MixScreenUnlockedMixerUIs> (&strips, addSourceButton, this);
        // False leaves ownership with the shared pointer; the viewport must not delete the area.
        unlockedView.setViewedComponent (unlockedArea.get(), false);
        // Horizontal scrolling only: the strips are laid out to the height of the view.
        unlockedView.setScrollBarsShown (false, true);
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (pageGreyIcons));
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::backgroundColourId, juce::Colour (pageAccent));
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (pageLinkYellow));
        addAndMakeVisible (unlockedView);

        auto makeLabel = [this] (const char* componentName, const char* text, juce::Justification j) {
            auto label = std::make_unique<juce::Label> (componentName, text);
            label->setLookAndFeel (look);
            label->setJustificationType (j);
            addAndMakeVisible (*label);
            return label;
        };
        lockedLabel = makeLabel ("lockedFaders", "Locked Faders", juce::Justification::centred);
        personalLabel = makeLabel ("perMixLabel", "Listening Device", juce::Justification::centredLeft);
        audienceLabel = makeLabel ("audMixLabel", "Audience Mix Device", juce::Justification::centredLeft);
        mixSelectLabel = makeLabel ("mixSelectLabel", "Submix", juce::Justification::centred);
        mixSelectLabel->setTooltip ("Listening Device Mix Selection");

        warningButton = std::make_unique<juce::TextButton> ("Your Default Devices are not set correctly. Click here to reset them.");
        warningButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffe4e0eb));
        warningButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (pageMutedRed));
        warningButton->setColour (juce::TextButton::buttonColourId, juce::Colour (pageMutedRed));
        // Held on, with clicks not toggling it, so the button keeps its "on" colours.
        warningButton->setToggleState (true, juce::dontSendNotification);
        warningButton->setClickingTogglesState (false);
        warningButton->addListener (this);
        // Added hidden; the layout reserves a row for it only while it is visible.
        addChildComponent (*warningButton);

        startDefaultDeviceTimerIfNecessary();
        if (commandRegistry != nullptr)
        {
            commandRegistry->RemoveAllCommandsForTarget (this, false);
            commandRegistry->RegisterAllCommandsForTarget (this);
        }
    }

    centralTiming = std::make_shared<MixerCentralTiming>();
    centralTiming->addListener (this);
    // Ticks run in the order of registration, so the page is ticked before its strips.
    for (auto& strip : strips)
        centralTiming->addListener (strip.get());
    // The thread only posts ticks to the message thread, which is busy in this constructor. The
    // first tick therefore arrives after the panels and timers below have been built.
    centralTiming->startThread();

    listeningPanel = std::make_shared<ListeningDeviceChangeUI> (look, mixerData->listeningDevice, mixingDeviceType, outputDeviceCoordinator, mixer);
    listeningPanel->setSourceNameList (sourceNames);
    addAndMakeVisible (*listeningPanel);
    if (! isMixScreen())
    {
        // The panel is given a raw pointer, so the relay is kept as a member and withdrawn in the
        // destructor.
        routedRelay = std::make_unique<MixerComponentRoutedRelay> (strips);
        listeningPanel->setRoutedListener (routedRelay.get());
    }
    else
    {
        audiencePanel = std::make_shared<OutputMonitorMixSelectorUI> (look, mixerData->broadcastOutput, mixer, mixingDeviceType);
        audiencePanel->getFader().addPeakForDevice (audiencePanel.get());
        addAndMakeVisible (*audiencePanel);
        listeningPanel->setListeningDeviceChangeListener (audiencePanel.get());
        // Needs both panels, so it comes after them. The panels in turn hold raw pointers to it,
        // which the destructor clears before the coordinator goes.
        routingCoordinator = std::make_shared<MixRoutingCoordinator> (listeningPanel, audiencePanel, this, mixingDeviceType);
        listeningPanel->setActiveMonitorMixToggle (routingCoordinator.get());
        audiencePanel->setActiveMonitorMixToggle (routingCoordinator.get());
        mixSelector = std::make_unique<MixSelectorUI> (look);
        addAndMakeVisible (*mixSelector);
        // Takes the toggles out of both panels, so it must follow their construction. The panels
        // still own the buttons.
        mixSelector->adoptMixButtons (&listeningPanel->getMixToggleButton(), &audiencePanel->getMixToggleButton());
    }

    for (auto& timer : holdTimers)
        timer = std::make_unique<PressAndHoldTimer> (this, holdTimeMs);

    // Started last because it refers back to the page, which should be fully built by the time it
    // fires.
    sourceListTimer = std::make_unique<SourceListDeviceUpdateTimer> (*this);
    sourceListTimer->restartTimer();
}

MixerComponent::~MixerComponent()
{
    // Sources of callbacks are cut off first: the pending update, the timer, the hardware listener
    // and the assignments manager. Only then are the strips and panels they could reach taken
    // apart.
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    sourceListTimer.reset();
    hardwareListener.reset();
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->removeListener (this);
    if (renderer != nullptr)
    {
        // Drawing is paused before the interfaces are withdrawn, so they are not taken away while
        // it goes on.
        renderer->pauseDrawing();
        renderer->setMixerControlInterface (nullptr, nullptr);
    }
    if (dimmer != nullptr)
        dimmer->setMixParameterInterface (nullptr);
    // Another page on the same data may have taken the slot since; its registration must stay.
    if (mixerData->listener == this)
        mixerData->listener = nullptr;
    // A menu of the tile or a dialog may still answer: the tile forgets the page, the dialog holds it weakly.
    if (addSourceButton != nullptr)
        addSourceButton->setListener (nullptr);

    // Undoes a strip's registrations while the strip and the panels both still exist. The null
    // check is for the dragged strip, which is empty when nothing is being dragged.
    auto leave = [this] (const std::shared_ptr<MixerKnobAppUIBase>& strip) {
        if (strip == nullptr)
            return;
        if (isMixScreen() && commandRegistry != nullptr)
            if (auto* s = screenStrip (strip))
                commandRegistry->RemoveAllCommandsForTarget (s, false);
        removeStripFromPanels (*strip);
    };
    for (auto& strip : strips)
        leave (strip);
    // The dragged strip has its own holder, so the loop over the list cannot be relied on to reach
    // it.
    leave (draggedStrip);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (this, false);

    // The tick first, so no strip is ticked while it goes; the strips before the panel they point at.
    centralTiming.reset();
    for (auto& timer : holdTimers)
        timer.reset();
    pendingDeletion.reset();
    draggedStrip.reset();
    strips.clear();
    // The viewport does not own the area, so it must let go of it before the area is destroyed.
    unlockedView.setViewedComponent (nullptr, false);
    unlockedArea.reset();
    // The selector holds the panels' toggles and the coordinator the panels: both go before them.
    mixSelector.reset();
    // A coordinator exists only on the Mix Screen, so this check also guards the audience panel,
    // which a Mix page does not have.
    if (routingCoordinator != nullptr)
    {
        listeningPanel->setActiveMonitorMixToggle (nullptr);
        audiencePanel->setActiveMonitorMixToggle (nullptr);
        listeningPanel->setListeningDeviceChangeListener (nullptr);
    }
    routingCoordinator.reset();
    // The panel is shared and may outlive the page, so it must not keep a pointer to the relay.
    listeningPanel->setRoutedListener (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
// What the container fills in

void MixerComponent::setScreenRenderer (IMixDeviceUIInterfaceProvider* r)
{
    // Null is accepted and clears both listeners derived from the renderer. The rebinding comes
    // last so that it sees all three new values.
    renderer = r;
    activeMixIndicator = r != nullptr ? r->getActiveMixIndicatorListener() : nullptr;
    pageInfoListener = r != nullptr ? r->getFaderPageInfoChangeListner() : nullptr;
    rebindAll();
}

void MixerComponent::setMicParameterInterfaceForStudioHeadphonesPld (std::shared_ptr<MicParameterInterface> studio)
{
    // The panel gets its copy first, since the move on the next line empties the parameter.
    listeningPanel->setStudioParameterInterface (studio);
    studioInterface = std::move (studio);
}

//==============================================================================
// Painting and layout

void MixerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
    // Empty on a Mix page, and on the Mix Screen when no strip is locked and none is being dragged
    // in.
    if (! lockedArea.isEmpty())
    {
        g.setColour (juce::Colour (pageLockedAreaFill));
        g.fillRect (lockedArea);
        std::vector<MixScreenMixerKnobAppUI::GlowCard> cards;
        // Bounds are relative to a strip's parent, so a strip still sitting in the unlocked area
        // would put its glow in the wrong place here. The glows belong in this method because
        // children are painted over their parent.
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->isLocked() && ms->isVisible() && ms->getParentComponent() == this)
                cards.push_back (ms->makeGlowCard (ms->getBounds().toFloat()));
        MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, std::move (cards));
    }
    // Filled after the glows, so any that spill into the band are covered. The outline lies one
    // pixel outside the band, where the panels do not hide it; as the band spans the full width
    // down to the bottom edge, only its top line shows.
    if (! bottomBand.isEmpty())
    {
        g.setColour (juce::Colour (pageBackground));
        g.fillRect (bottomBand);
        g.setColour (juce::Colour (pageDarkOutline));
        g.drawRect (bottomBand.expanded (1), 1);
    }
}

void MixerComponent::resized()
{
    if (isMixScreen())
        layoutMixScreen();
    else
        layoutMix();
}

void MixerComponent::layoutMix()
{
    // All sizes scale from this unit. A page 1000 wide and 660 high gives 50.5, a bottom band of
    // 101 and a panel 669 wide.
    const float u = (float) getHeight() / 13.2f + 0.5f;
    auto area = getLocalBounds();
    bottomBand = area.removeFromBottom (std::min (getHeight(), juce::roundToInt (2.0f * u)));
    const int panelWidth = (int) (std::min ((float) getWidth(), 14.0f * u) - 0.75f * u);
    listeningPanel->setBounds (bottomBand.getX() + (int) (0.375f * u), bottomBand.getY(), std::max (0, panelWidth), bottomBand.getHeight());

    // Room for four strips, cut to the page width and then to a multiple of four so that no pixels
    // are left over. At 1000 by 660 the row is 864, each strip 216, and the first starts at x 68.
    int row = (int) (4.0f * (4.25f * u + 1.5f));
    row = std::min (row, getWidth());
    row -= row % 4;
    const int each = row / 4;
    int x = (getWidth() - row) / 2;
    for (auto& s : strips)
    {
        s->setBounds (x, area.getY(), each, area.getHeight()); // side by side, not sharing a pixel
        x += each;
    }
    // Keeps paint() from drawing a locked area on a Mix page.
    lockedArea = {};
}

void MixerComponent::layoutMixScreen()
{
    // Height 850 gives a unit of 50.5, strips 202 wide, a gap of 18, labels 50 high and a bottom
    // band of 138. The examples below use these numbers.
    const float u = (float) getHeight() / 17.0f + 0.5f;
    const int stripWidth = (int) (4.0f * u + 0.5f);
    const int gap = (int) (0.375f * u);
    const int labelHeight = (int) u;
    auto area = getLocalBounds();
    bottomBand = area.removeFromBottom (std::min (getHeight(), (int) (2.75f * u)));

    if (warningButton != nullptr && warningButton->isVisible())
    {
        // Taken off the top before the strips are placed, so showing the warning moves them down.
        // The page must be laid out again when its visibility changes.
        auto row = area.removeFromTop (labelHeight);
        const int h = (int) (u - 0.375f * u);
        const int w = std::min (row.getWidth(), warningButton->getBestWidthForHeight (h));
        warningButton->setBounds (row.withSizeKeepingCentre (w, h));
    }

    std::vector<MixScreenMixerKnobAppUI*> locked;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->isLocked())
            locked.push_back (ms);

    if (locked.empty() && ! lockedDragActive)
    {
        removeChildComponent (lockedLabel.get());
        lockedArea = {};
    }
    else
    {
        // A drag adds one slot for the strip that may land here: two locked strips then take 18 +
        // 3 * 220 = 678 pixels, if the page is that wide.
        const int slots = (int) locked.size() + (lockedDragActive ? 1 : 0);
        lockedArea = area.removeFromLeft (std::min (area.getWidth(), gap + slots * (gap + stripWidth)));
        addAndMakeVisible (*lockedLabel);
        lockedLabel->setBounds (lockedArea.withHeight (labelHeight));
        auto r = lockedArea.withTrimmedTop (labelHeight).withTrimmedBottom (labelHeight);
        r.removeFromLeft (std::min (r.getWidth(), gap));
        for (auto* ms : locked)
        {
            // A strip locked since the last layout may still be a child of the unlocked area; its
            // bounds below are in page coordinates, so it must move here first.
            if (ms->getParentComponent() != this)
                addAndMakeVisible (*ms);
            ms->setVisible (true);
            // Opens the gap before the strip whose left edge is within 110 pixels, half a strip
            // and gap, of the drag position. The skip moves later strips 220 further away, so it
            // opens once. A drag beyond the last strip opens none, and the spare slot stays free
            // at the right end.
            if (lockedDragActive && draggedStrip != nullptr && std::abs (lockedDragX - r.getX()) <= (stripWidth + gap) / 2)
                r.removeFromLeft (std::min (r.getWidth(), stripWidth + gap));
            ms->setBounds (r.removeFromLeft (std::min (r.getWidth(), stripWidth)));
            r.removeFromLeft (std::min (r.getWidth(), gap));
        }
    }

    unlockedView.setBounds (area);
    const int unlockedCount = (int) std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        return MixScreenUnlockedMixerUIs::unlockedStrip (s) != nullptr;
    });
    // Locked strips count towards the limit too, so the add-source slot can vanish while few
    // strips are unlocked.
    const bool addSlot = (int) strips.size() < stripLimitForArea;
    // Three unlocked strips and the button take 18 + 4 * 220 = 898 pixels; the view scrolls when
    // it is narrower than that.
    const int width = gap + (unlockedCount + (addSlot ? 1 : 0)) * (stripWidth + gap);
    unlockedArea->setLayout (stripWidth, labelHeight, gap);
    // The scroll bar's thickness is left free at the bottom so that the bar does not cover the
    // strips.
    unlockedArea->setSize (width, std::max (0, area.getHeight() - unlockedView.getScrollBarThickness()));
    // setSize does nothing when the size is unchanged, yet the order or the strip metrics may have
    // changed, so the layout is run regardless.
    unlockedArea->resized();

    // The bottom band: the listening-device panel, the mix selector under "Submix", the audience panel.
    auto band = bottomBand.reduced (gap, 0);
    auto labels = band.removeFromTop (std::min (band.getHeight(), (int) (0.75f * u)));
    // At least the width its captions need whole (three units left them shrunk at the opening size).
    const int selectorWidth = std::min (std::max ((int) (3.0f * u), mixSelector->widthForCaptions (band.getHeight())), band.getWidth());
    // The outer panels share what the selector and two gaps leave. A band of 1164 with a selector
    // of 151 gives 488 each; the odd pixel falls before the audience panel, which is placed from
    // the right edge.
    const int side = std::max (0, (band.getWidth() - selectorWidth - 2 * gap) / 2);
    personalLabel->setBounds (labels.getX(), labels.getY(), side, labels.getHeight());
    mixSelectLabel->setBounds (labels.getX() + side + gap, labels.getY(), selectorWidth, labels.getHeight());
    audienceLabel->setBounds (labels.getRight() - side, labels.getY(), side, labels.getHeight());
    listeningPanel->setBounds (band.getX(), band.getY(), side, band.getHeight());
    mixSelector->setBounds (band.getX() + side + gap, band.getY(), selectorWidth, band.getHeight());
    audiencePanel->setBounds (band.getRight() - side, band.getY(), side, band.getHeight());
}
