/*
 * Declares the manager and the two seams it works through: an action queue that carries
 * driver-mode requests and a factory that makes mixer controls. Both can be passed to the
 * constructor, which otherwise creates the defaults. Device lists, user choices, queue completion
 * and dialog answers arrive through the listener interfaces and meet in one recorded choice of
 * type and serial. The lists only take effect after firstHardwareCheckComplete has been called.
 */
#pragma once

// The one device that clocks the software mixer. Learns the connected devices from the registry's
// lists, waits 1000 ms for them to settle, then applies the saved choice or the mixing hierarchy
// through the driver-profile change queue, keeps every other device out of mixer mode, keeps the
// active mixer control in step, and shows the missing-device dialog when the chosen one leaves.
// Message thread only.

#include "DriverProfileChangeActionQueue.h"
#include "IMixerControl.h"
#include "MissingClockSourceDialog.h"
#include "ThesyconDllAndDeviceHandleManagement.h"
#include "common/ClockTimer.h"
#include "common/OrderedListenerList.h"
#include "shell/MixingDeviceManagement.h"
#include "shell/MixingStateInterfaces.h"
#include "usb/ConnectedDeviceListeners.h"
#include "usb/RegistryListeners.h"

#include <map>
#include <memory>
#include <vector>

class IWinUsbDeviceInterfaceProvider;
class LinkMixingAndMonitorManagement;

/** Where the manager's driver-mode changes go; the driver-profile change queue in the program. */
class IMixingActionQueue
{
public:
    virtual ~IMixingActionQueue() = default;
    // The default drops the request. Together with a hasPendingActions that reports idle, it lets
    // updates run at once without any driver work.
    virtual void addActionToQueue (DriverProfileChangeActionCodes::driverAction, const juce::String&) {}
    /** Read under the queue's own lock. */
    virtual bool hasPendingActions() { return false; }
};

/** Makes the mixer control for a mixing device: a Studio's own, or the plug-in mixer. */
class AudioMixerFactory
{
public:
    explicit AudioMixerFactory (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles) : deviceHandles (std::move (handles)) {}
    virtual ~AudioMixerFactory() = default;
    // Virtual so that a caller's factory can supply other controls. The manager copes with a null
    // result by leaving the active control empty.
    virtual std::shared_ptr<IMixerControl> getMixerControlForHW (const juce::String& serial, HardwareType type);

private:
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
};

// Keeps two choices side by side: the active one, which may become None at any time, and the saved
// one, which remembers the last real device so that it can be picked again. The timer base is
// private, so only the manager starts or stops the settle wait.
class MixerAndDriverManagement : public IConnectedMixScreenListChangedListener,
                                 public IConnectedMicListChangeListener,
                                 public IConnectedMicStudioListChangeListener,
                                 public IConnectedHeadsetListChangedListener,
                                 public IConnectedDongleListChangedListener,
                                 public IMixerClockSourceControl,
                                 public IMicAndStudioMixerStateControl,
                                 public IDriverProfileChangeActionQueueListener,
                                 public IFirstHardwareCheckCompleteListener,
                                 public MissingClockSourceDialogComponent::Listener,
                                 public IMixingDeviceManagement,
                                 private olvex::ClockTimer
{
public:
    using Listener = IMixingDeviceListener;

    /** linkMixing points at the main component's shared link-mixing management (may be null).
        Without a queue of the caller's the manager makes the driver-profile change queue. */
    MixerAndDriverManagement (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, juce::Component* dialogParent,
                              std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing = nullptr,
                              std::unique_ptr<IMixingActionQueue> queue = {}, std::unique_ptr<AudioMixerFactory> factory = {});
    ~MixerAndDriverManagement() override;

    // The pointer is not owned. While it is null, Mic lists are not filtered and Studio rows are
    // not written.
    void setDeviceInterfaceProvider (IWinUsbDeviceInterfaceProvider* provider) { devices = provider; }

    // Registry lists.
    void setNewConnectedMixScreen (const juce::String& serial) override;
    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override;
    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override;
    void setNewConnectedHeadsetList (std::vector<juce::String> serials) override;
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override;

    // IMixerClockSourceControl
    ClockSourceDevice getActiveMixerClockSourceDevice() override;
    void setThisDeviceAsActiveMixerClockSource (HardwareType type, const juce::String& serial) override;
    // Null while nothing is chosen. The caller shares ownership, so a control it holds stays alive
    // after the manager switches to another.
    std::shared_ptr<IMixerControl> getActiveMixerControl() override { return activeMixer; }
    bool isMixScreenPresent() override { return mixScreenPresent; }
    void setGlideVolumesOnChange (bool glide) override;

    // IFirstHardwareCheckCompleteListener
    void firstHardwareCheckComplete() override;
    void resetFirstHardwareCheck() override;

    // IMicAndStudioMixerStateControl
    void enableMixingForMicOrStudioOrDongleOrHeadset() override;
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override;
    // False while a MixScreen is the recorded choice, even though a mixer control may then be
    // active.
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return mixingEnabled; }
    bool isMicPresent() override { return ! micSerials.empty(); }
    bool isStudioPresent() override { return ! studioSerials.empty(); }
    bool isHeadsetPresent() override { return ! headsetSerials.empty(); }
    bool isMixingDevicePresent() override;

    void allDriverProfileActionsComplete() override;

    // The missing-device dialog's reports.
    void clockSourceNotBeingReconnected() override;
    void clockSourceDeviceReconnected() override;

    // IMixingDeviceManagement
    void addMixingListener (Listener* l) override { listeners.add (l); }
    void removeMixingListener (Listener* l) override { listeners.remove (l); }
    // Not owned; null means that mixing is never postponed. It is asked on each settle tick and
    // before the missing-device dialog is shown.
    void setMixingPostponement (IMixingPostponement* p) override { postponement = p; }
    void setMixingDeviceInterfaceProvider (IWinUsbDeviceInterfaceProvider* provider) override { devices = provider; }
    void mixingFirstHardwareCheckComplete() override { firstHardwareCheckComplete(); }
    void mixingResetFirstHardwareCheck() override { resetFirstHardwareCheck(); }
    bool isMixingFirstHardwareCheckDone() override { return firstCheckDone; }
    // While set, a settle tick ends without deciding anything and a missing device raises no
    // dialog; lists are still stored.
    void setSuspended (bool s) override { suspended = s; }
    // Reads and clears in one step, so a change is handed to one caller only. It starts out true,
    // which makes the first call report a change.
    bool takeMixerChangedForUI() override { return std::exchange (mixerChangedForUI, false); }
    bool hasPendingDriverActions() override { return queue->hasPendingActions(); }
    void closeMissingDeviceDialog() override;

    /** The Studio parameter row a Studio is told it mixes on (1) or no longer (0). */
    static constexpr unsigned studioMixingRow = 13;
    // Wait after the latest list change, in milliseconds; also the interval at which a postponed
    // tick is tried again.
    static constexpr int settleMs = 1000;
    // Longer wait before mixing is given to the best device present when the expected one has not
    // turned up.
    static constexpr int retryMs = 3000;

private:
    void timerCallback() override;

    bool isMicInMixerMode (const juce::String&) const;
    bool isStudioInMixerMode (const juce::String&) const;
    bool isHeadsetInMixerMode (const juce::String&) const;
    bool isDongleInMixerMode (const juce::String&) const;
    bool inMixerMode (HardwareType, const juce::String&) const;

    void queue2 (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial) { queue->addActionToQueue (code, serial); }
    // The flag concerns Studios only; for other types it has no effect.
    void switchOff (HardwareType type, const juce::String& serial, bool writeStudioRow = false);
    void switchOffMicsExcept (const juce::String& keep);
    void switchOffStudiosExcept (const juce::String& keep, bool writeStudioRow = false);
    void switchOffHeadsetsExcept (const juce::String& keep);
    void switchOffDonglesExcept (const juce::String& keep);
    void queueStudioMixer (const juce::String& serial);
    bool studioOneStereo (const juce::String& serial) const;
    void writeStudioRow (const juce::String& serial, unsigned value);

    void notifyUpdated();
    void updateIfIdle();
    // Tells listChanged whether to give back the enforcement passes and drop an armed retry.
    // Studio, Headset and Dongle lists always do. A Mic list that got shorter or a removed
    // MixScreen never does, and their other changes do so only if no timer is running.
    enum class PassReset
    {
        never,
        whenSettled,
        always
    };
    void listChanged (HardwareType family, PassReset reset);
    /** The reconnection rule; true when it showed the missing-device dialog. */
    bool applyReconnectionRule (HardwareType family);

    void loadPreferencesForMixerEnableState();
    void recordActiveMixerClockSourceDevice (HardwareType type, const juce::String& serial);
    void clearSavedMixerPreference();

    bool isConnected (HardwareType type, const juce::String& serial) const;
    bool isActiveClockSourceConnected() const;
    juce::String firstConnectedDongleSN() const;
    bool doSavedMixerDriverSettingsMakeSense() const;
    bool applySavedMixerDriverSettings();
    void applyLogicalMixingHierarchy();
    void enforceSingleMixerClockSource();
    void updateActiveMixerIfNeeded();
    /** False when suspended or postponed (nothing shown, nothing reported). */
    bool showMissingActiveClockSourceDialog (HardwareType type);
    bool postponed();

    // Counts enforcement passes that left work in the queue. Above 3, enforcement stops until a
    // list change or the first hardware check sets it back to 0.
    int enforcementPasses = 0;
    std::vector<juce::String> micSerials, studioSerials, headsetSerials;
    // Dongle serial to linked headset serial; the choice uses only the keys.
    std::map<juce::String, juce::String> dongles;
    // Serials in the order they were first seen, without those no longer connected. They decide
    // between several devices of one type.
    std::vector<juce::String> headsetOrder, dongleOrder;
    bool mixScreenPresent = false;
    // Empty exactly when mixScreenPresent is false after a report; both are set together in
    // setNewConnectedMixScreen.
    juce::String mixScreenSerial;
    // The running choice together with activeType. For a MixScreen, mixScreenSerial is the one to
    // trust, as getActiveMixerClockSourceDevice does.
    juce::String activeSerial;
    HardwareType activeType = HardwareType::None;
    // The last choice other than None, kept with savedType when the active one is cleared, until
    // clearSavedMixerPreference wipes it.
    juce::String savedSerial;
    HardwareType savedType = HardwareType::None;
    // True between a first failed pick and the retry; the next failed pick then calls
    // enableMixingForMicOrStudioOrDongleOrHeadset.
    bool retryArmed = false;
    // The serial activeMixer was built for. It can differ from activeSerial until
    // updateActiveMixerIfNeeded runs.
    juce::String mixerMadeForSerial;
    olvex::OrderedListenerList<Listener> listeners;
    std::unique_ptr<AudioMixerFactory> factory;
    std::shared_ptr<IMixerControl> activeMixer;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    bool firstCheckDone = false;
    bool mixingEnabled = false;
    bool mixerChangedForUI = true;
    // True while a missing device awaits an answer. It is separate from missingDialog, which can
    // outlive the question.
    bool missingDialogShowing = false;
    bool suspended = false;
    juce::Component* const dialogParent;
    // Never null between construction and destruction, so it is used without checks.
    std::unique_ptr<IMixingActionQueue> queue;
    // Points at the owner's shared pointer rather than copying it, so an object placed there later
    // is still found when a Studio mixer is built. The pointed-to variable must outlive the
    // manager.
    std::shared_ptr<LinkMixingAndMonitorManagement>* const linkMixing;
    std::shared_ptr<MissingClockSourceDialogComponent> missingDialog;
    IWinUsbDeviceInterfaceProvider* devices = nullptr;
    IMixingPostponement* postponement = nullptr;

    friend struct MixerAndDriverManagementTestAccess;
    JUCE_DECLARE_NON_COPYABLE (MixerAndDriverManagement)
};

// Gives tests a view of private state without adding to the manager's public interface. Nothing
// here transfers ownership, so the results are valid only while the manager lives.
struct MixerAndDriverManagementTestAccess
{
    static MissingClockSourceDialogComponent* dialog (MixerAndDriverManagement& m) { return m.missingDialog.get(); }
    static bool dialogShowing (const MixerAndDriverManagement& m) { return m.missingDialogShowing; }
    static int timerInterval (const MixerAndDriverManagement& m) { return m.getTimerInterval(); }
    static const std::vector<juce::String>& headsetOrder (const MixerAndDriverManagement& m) { return m.headsetOrder; }
    static const ThesyconDllAndDeviceHandleManagement* deviceHandles (const MixerAndDriverManagement& m) { return m.deviceHandles.get(); }
};
