/*
 * Shows the devices of a firmware batch and follows them from the offer to the end. The entry
 * lists are the input: rebuildBody() turns them into rows, status reports and the timer then
 * change those rows, and paint() draws them. After Continue, updateStatusButtons() derives the
 * texts and buttons from the row states. One timer does two jobs: it polls progress while updates
 * run and, after showSettled(), closes the window. Everything runs on the message thread, so the
 * rows need no lock.
 */
#include "headset/PreFirmwareUpdateDialog.h"

#include "headset/FirmwareDialogLook.h"
#include "headset/FirmwareUpdateDialog.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::String offerTitle ("Connected Devices:");
const juce::String offerBody ("Click \"Continue\" to update firmware.\nChoosing \"Not Now\" will leave device(s) unavailable in the OLVEX App.\n\n");
const juce::String updatingTitle ("Updating firmware. Keep devices connected...");
const juce::String updatingBody ("Your devices will reset and reconnect automatically. This window closes when all updates finish.");
const juce::String retryTitle ("Ready to retry.");
const juce::String retryBody ("Press Continue to restart the firmware update for the reconnected device(s), or Not Now to skip them.");
const juce::String failedTitle ("Firmware update failed for one or more devices.");
const juce::String failedBody ("Reset and re-plug the failed device(s) via USB to retry, or press Not Now to continue without them.");
const juce::String doneTitle ("Firmware updates complete.");
const juce::String doneBody ("All devices updated. This window will close shortly.");
const juce::String leftBehindTitle ("Updates complete for connected devices.");
const juce::String leftBehindBody ("The headset shown in red was not updated. Plug that headset in via USB and the app will prompt you to finish its update.");

// 23.04, which makes a row 23 + 6 = 29 pixels high; with the plain 14 point font it is 20.
constexpr float customFontHeight = 16.0f * 1.44f;

/** The application's bold face when the owner uses the application's look and feel. */
const CustomLookAndFeel* customLookOf (const juce::Component* owner)
{
    // No owner, another look and feel or a missing bold face all give null, and the dialog keeps
    // its plain font.
    if (owner == nullptr)
        return nullptr;
    auto* lnf = dynamic_cast<const CustomLookAndFeel*> (&owner->getLookAndFeel());
    return lnf != nullptr && lnf->boldFont != nullptr ? lnf : nullptr;
}

bool isWireless (const juce::String& kind)
{
    // The kinds whose percentage timerCallback() takes from the shared progress.
    return kind == "Headset" || kind == "Dongle";
}

/** The display holding the largest part of the area; the primary one without an area. */
const juce::Displays::Display* displayFor (juce::Rectangle<int> area)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (area.isEmpty())
        return displays.getPrimaryDisplay();
    const juce::Displays::Display* best = nullptr;
    // Below zero, so that even a display with no overlap beats it: an area outside all displays
    // gets the first one in the list. On a tie the earlier display stays. An 800 by 600 window
    // with 500 columns on one display and 300 on the next scores 300000 against 180000.
    int bestOverlap = -1;
    for (const auto& d : displays.displays)
    {
        const auto overlap = d.totalArea.getIntersection (area);
        const int size = overlap.getWidth() * overlap.getHeight();
        if (size > bestOverlap)
        {
            best = &d;
            bestOverlap = size;
        }
    }
    // Can still be null when there is no display at all; both callers check for it.
    return best != nullptr ? best : displays.getPrimaryDisplay();
}
} // namespace

PreFirmwareUpdateDialog::PreFirmwareUpdateDialog (std::vector<DeviceEntry> e, std::vector<DeviceEntry> r,
                                                  std::function<void()> proceed, std::function<void()> notNow,
                                                  juce::Component* o)
    : entries (std::move (e)), reconnectEntries (std::move (r)), font (14.0f),
      onProceed (std::move (proceed)), onNotNow (std::move (notNow)), owner (o)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto* lnf = customLookOf (owner))
    {
        font = *lnf->boldFont;
        font.setHeight (customFontHeight);
        titleLabel.setFont (font);
        bodyLabel.setFont (font);
    }

    titleLabel.setText (offerTitle, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    bodyLabel.setText (offerBody, juce::dontSendNotification);
    bodyLabel.setJustificationType (juce::Justification::centredTop);
    // Keeps the label from squeezing its text sideways to make it fit.
    bodyLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (bodyLabel);

    continueButton.onClick = [this] { handleProceedButtonClicked(); };
    notNowButton.onClick = [this] { notNowClicked(); };
    addAndMakeVisible (continueButton);
    addAndMakeVisible (notNowButton);

    rebuildBody();
}

PreFirmwareUpdateDialog::~PreFirmwareUpdateDialog()
{
    stopTimer();
}

juce::String PreFirmwareUpdateDialog::stateText (FirmwareDeviceUiState state, int percent)
{
    switch (state)
    {
        case FirmwareDeviceUiState::UpToDate: return "Up to Date";
        case FirmwareDeviceUiState::UpdateQueued: return "Update Queued";
        case FirmwareDeviceUiState::Updating:
            // A negative percentage means none is known yet; 37 gives "Updating  37%".
            return percent < 0 ? juce::String ("Updating...") : "Updating  " + juce::String (percent) + "%";
        case FirmwareDeviceUiState::Complete: return "Complete";
        case FirmwareDeviceUiState::ConnectViaUsb: return "Connect via USB";
        case FirmwareDeviceUiState::Failed: return "Failed - Reconnect to Retry";
    }
    return {};
}

juce::Colour PreFirmwareUpdateDialog::stateColour (FirmwareDeviceUiState state)
{
    switch (state)
    {
        case FirmwareDeviceUiState::UpToDate:
        case FirmwareDeviceUiState::Complete: return juce::Colour (olvex::firmware::successColour);
        case FirmwareDeviceUiState::UpdateQueued:
        case FirmwareDeviceUiState::Updating: return juce::Colour (olvex::firmware::accentColour);
        case FirmwareDeviceUiState::ConnectViaUsb:
        case FirmwareDeviceUiState::Failed: return juce::Colour (olvex::firmware::errorColour);
    }
    return juce::Colours::white;
}

juce::String PreFirmwareUpdateDialog::rowName (const DeviceRow& row)
{
    // Only the shown name differs for a dongle. The kind itself must stay as it is, because ids,
    // row lookup and shared progress go by it.
    return "OLVEX " + (row.kind == "Dongle" ? juce::String ("Wireless Dongle") : row.kind) + row.suffix;
}

// Builds the new rows beside the old ones, so that a device found again by id can carry its state
// over. A row whose id is in neither list disappears. Pointers from findRow() do not survive this
// call.
void PreFirmwareUpdateDialog::rebuildBody()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<DeviceRow> next;
    const auto add = [this, &next] (const DeviceEntry& entry, bool reconnect) {
        DeviceRow row;
        const auto old = std::find_if (rows.begin(), rows.end(), [&] (const DeviceRow& r) { return r.id == entry.id; });
        if (old != rows.end())
        {
            row = *old;
            // A running or finished update outranks what the new entry says; otherwise any change
            // of the batch would put the row back to queued.
            if (row.state == FirmwareDeviceUiState::Updating || row.state == FirmwareDeviceUiState::Complete)
            {
                next.push_back (row);
                return;
            }
        }
        row.id = entry.id;
        row.kind = entry.kind;
        row.serial = entry.serial;
        row.reconnectOnly = reconnect;
        row.percent = old != rows.end() ? old->percent : -1;
        // Up to date wins even for an entry from the reconnect list. A failed device that comes
        // back in the main list becomes queued here, and this is what lets updateStatusButtons()
        // offer the retry.
        row.state = entry.upToDate ? FirmwareDeviceUiState::UpToDate
                  : reconnect     ? FirmwareDeviceUiState::ConnectViaUsb
                                  : FirmwareDeviceUiState::UpdateQueued;
        next.push_back (row);
    };
    // Sets the order on screen: devices to update, then those needing a cable, then those already
    // up to date.
    for (const auto& e : entries)
        if (! e.upToDate)
            add (e, false);
    for (const auto& e : reconnectEntries)
        add (e, true);
    for (const auto& e : entries)
        if (e.upToDate)
            add (e, false);

    for (auto& row : next)
    {
        // Numbers follow the final order and are worked out again for carried-over rows too.
        // Headset, Dongle, Headset become " 1", no suffix and " 2".
        const auto sameKind = std::count_if (next.begin(), next.end(), [&] (const DeviceRow& r) { return r.kind == row.kind; });
        int ordinal = 0;
        for (auto& r : next)
        {
            if (r.kind == row.kind)
                ++ordinal;
            if (&r == &row)
                break;
        }
        row.suffix = sameKind >= 2 ? " " + juce::String (ordinal) : juce::String();
    }
    rows = std::move (next);

    // Entries that only wait for a cable do not enable Continue, since there is nothing to start
    // for them yet.
    continueButton.setEnabled (std::any_of (entries.begin(), entries.end(), [] (const DeviceEntry& e) { return ! e.upToDate; }));
    repaint();
}

PreFirmwareUpdateDialog::DeviceRow* PreFirmwareUpdateDialog::findRow (const juce::String& serial, const juce::String& kind)
{
    const auto first = [this] (auto pred) -> DeviceRow* {
        const auto it = std::find_if (rows.begin(), rows.end(), pred);
        return it != rows.end() ? &*it : nullptr;
    };
    // A wired row is keyed by its serial, a wireless one by kind and serial; a miss is a miss.
    DeviceRow* row = nullptr;
    // For serial "A1" and kind "Headset" the ids tried are "A1", then "Headset:A1", then plain
    // "Headset", the id of a device listed without a serial. With an empty serial only the last is
    // tried.
    if (serial.isNotEmpty())
    {
        row = first ([&] (const DeviceRow& r) { return r.id == serial; });
        if (row == nullptr && kind.isNotEmpty())
            row = first ([&] (const DeviceRow& r) { return r.id == kind + ":" + serial; });
    }
    if (row == nullptr && kind.isNotEmpty())
        row = first ([&] (const DeviceRow& r) { return r.kind == kind && r.id == kind; });
    return row;
}

void PreFirmwareUpdateDialog::firmwareDeviceStatusChanged (const juce::String& serial, const juce::String& kind,
                                                           FirmwareDeviceUiState state, int percent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* row = findRow (serial, kind);
    // Reports for devices without a row are ignored.
    if (row == nullptr)
        return;
    row->state = state;
    row->percent = percent;
    updateStatusButtons();
    // Needed here as well, because updateStatusButtons() returns early, without a repaint, until
    // Continue has been clicked.
    repaint();
}

void PreFirmwareUpdateDialog::setTexts (const juce::String& title, const juce::String& body)
{
    titleLabel.setText (title, juce::dontSendNotification);
    bodyLabel.setText (body, juce::dontSendNotification);
}

void PreFirmwareUpdateDialog::updateStatusButtons()
{
    // Until then the offer texts stay, and Continue keeps the state rebuildBody() gave it.
    JUCE_ASSERT_MESSAGE_THREAD
    if (! proceeded)
        return;
    const auto any = [this] (FirmwareDeviceUiState s) {
        return std::any_of (rows.begin(), rows.end(), [s] (const DeviceRow& r) { return r.state == s; });
    };
    const bool anyQueued = any (FirmwareDeviceUiState::UpdateQueued);
    const bool anyUpdating = any (FirmwareDeviceUiState::Updating);
    const bool anyFailed = any (FirmwareDeviceUiState::Failed);

    // The user can act only while nothing is updating. One failed and one queued row enable both
    // buttons with the retry texts; failed rows alone enable just Not Now; a failed row beside an
    // updating one enables neither. With every row complete the updating texts stay until
    // showSettled() replaces them.
    const bool actionable = ! anyUpdating && (anyFailed || anyQueued);
    continueButton.setEnabled (anyQueued && actionable);
    notNowButton.setEnabled (actionable);
    if (actionable && anyQueued)
        setTexts (retryTitle, retryBody);
    else if (actionable)
        setTexts (failedTitle, failedBody);
    else
        setTexts (updatingTitle, updatingBody);
    resized();
    repaint();
}

void PreFirmwareUpdateDialog::handleProceedButtonClicked()
{
    // From here on the row states decide over buttons and texts. A retry comes through this same
    // handler, so it must work more than once.
    proceeded = true;
    // Disabled before the callback is posted, so a second click cannot start the batch twice.
    continueButton.setEnabled (false);
    notNowButton.setEnabled (false);
    setTexts (updatingTitle, updatingBody);
    resized();
    repaint();
    startTimer (progressTickMs);

    // Never inside the click: the callback may rebuild or close this dialog.
    juce::WeakReference<PreFirmwareUpdateDialog> weak (this);
    juce::MessageManager::callAsync ([weak] {
        // The dialog may have closed before the call arrives, in which case the weak reference is
        // null. The callback is called in place and not moved out, as a retry needs it again.
        if (auto* d = weak.get(); d != nullptr && d->onProceed)
            d->onProceed();
    });
}

void PreFirmwareUpdateDialog::notNowClicked()
{
    // The window (and this dialog) goes once the modal state has ended; keep the callback.
    auto callback = onNotNow;
    // Closes with 0 here and with 1 after a settled batch. Nothing below may touch a member.
    olvex::firmware::closeWindowOf (*this, 0);
    if (callback)
        callback();
}

void PreFirmwareUpdateDialog::showSettled (bool headsetLeftBehind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (headsetLeftBehind)
        setTexts (leftBehindTitle, leftBehindBody);
    else
        setTexts (doneTitle, doneBody);
    // Changes what the next timer tick does: it closes the window and no longer polls. This works
    // without an earlier Continue too, as the timer is started here.
    closeRequested = true;
    startTimer (settledCloseMs);
}

void PreFirmwareUpdateDialog::timerCallback()
{
    if (closeRequested)
    {
        // Stopped first, so the window is closed only once.
        stopTimer();
        olvex::firmware::closeWindowOf (*this, 1);
        return;
    }
    bool changed = false;
    for (auto& row : rows)
    {
        // Wired rows are left out: their percentage comes with firmwareDeviceStatusChanged().
        if (! isWireless (row.kind) || row.state != FirmwareDeviceUiState::Updating)
            continue;
        const int p = juce::roundToInt (FirmwareUpdateDialog::getSharedProgress (row.kind) * 100.0);
        // Going from 0.371 to 0.374 is 37 both times and needs no repaint.
        if (p != row.percent)
        {
            row.percent = p;
            changed = true;
        }
    }
    if (changed)
        repaint();
}

int PreFirmwareUpdateDialog::contentHeightForWidth (int width) const
{
    // The 40 are the two side margins. The floor of 160 keeps at least 120 pixels for wrapping,
    // even before the dialog has a real width.
    const int text = olvex::firmware::wrappedTextHeight (bodyLabel.getText(), font, juce::jmax (width, 160) - 40);
    return rowHeight() * (int) rows.size() + text + olvex::firmware::fixedLayoutHeight;
}

void PreFirmwareUpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (olvex::firmware::backgroundColour));

    const int h = rowHeight();
    const int W = juce::jmax (0, getWidth() - 40);
    const int H0 = juce::jmax (0, getHeight() - 40);
    // These heights must match resized(): 48 is the 40 for the buttons plus the gap of 8 above
    // them, and 36 is the title. At a height of 300 that leaves 260 - 48 - 36 = 176 for rows.
    // Seven rows of 29 would need 203, so six are drawn whole and the seventh gets the last 2
    // pixels.
    const int b = juce::jmin (H0, 48);
    const int t = juce::jmin (H0 - b, 36);
    const int R = H0 - b - t;
    int remaining = juce::jmin (R, h * (int) rows.size());
    int y = 20 + t;

    g.setFont (font);
    // Names end at the middle and states start 12 pixels after it. At a width of 640 the name
    // covers 20 to 320 and the state 332 to 620.
    const int half = W / 2;
    const int gap = juce::jmin (W - half, 12);
    for (const auto& row : rows)
    {
        if (remaining <= 0)
            break;
        const int rh = juce::jmin (remaining, h);
        g.setColour (juce::Colours::white);
        g.drawText (rowName (row), 20, y, half, rh, juce::Justification::centredRight, true);
        g.setColour (stateColour (row.state));
        const int x = 20 + half + gap;
        g.drawText (stateText (row.state, row.percent), x, y, juce::jmax (0, 20 + W - x), rh,
                    juce::Justification::centredLeft, true);
        y += rh;
        remaining -= rh;
    }
}

void PreFirmwareUpdateDialog::resized()
{
    const int W = juce::jmax (0, getWidth() - 40);
    int H = juce::jmax (0, getHeight() - 40);

    // Space is handed out from the bottom up, so in a low window the buttons keep their height
    // longest and the body text gives way first.
    const int bh = juce::jmin (H, 40);
    H -= bh;
    const int bw = juce::jmin ((W - 20) / 2, 180);
    // Centres the pair with 20 between them: at a width of 640 the buttons are 180 wide and start
    // at 130 and 330, leaving 130 on either side.
    const int x = 20 + (W - (2 * bw + 20)) / 2;
    continueButton.setBounds (x, 20 + H, bw, bh);
    notNowButton.setBounds (x + bw + 20, 20 + H, bw, bh);

    H -= juce::jmin (H, 8);
    const int t = juce::jmin (H, 36);
    titleLabel.setBounds (20, 20, W, t);
    // Left free for the rows, which paint() draws directly; both must use the same row height and
    // count.
    const int r = juce::jmin (H - t, rowHeight() * (int) rows.size());
    const int gap = juce::jmin (H - t - r, 8);
    // At a height of 400 with two rows of 29, the body starts at 28 + 36 + 58 + 8 = 130 and is 194
    // high, ending 16 above the buttons at 340.
    bodyLabel.setBounds (20, 28 + t + r + gap, W, juce::jmax (0, H - t - r - gap - 16));
}

PreFirmwareUpdateDialog* PreFirmwareUpdateDialog::launch (std::vector<DeviceEntry> e, std::vector<DeviceEntry> r,
                                                          std::function<void()> proceed, std::function<void()> notNow,
                                                          juce::Component* owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* display = displayFor (owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>());
    if (display == nullptr)
        return nullptr;

    auto dialog = std::make_unique<PreFirmwareUpdateDialog> (std::move (e), std::move (r), std::move (proceed),
                                                            std::move (notNow), owner);
    const auto area = display->totalArea;
    const int w = olvex::firmware::contentWidthFor (area);
    // Capped at 92% of the display height: 994 on a display 1080 high. Rows and text beyond that
    // are cut by the layout.
    dialog->setSize (w, juce::jmin (juce::roundToInt (area.getHeight() * 0.92), dialog->contentHeightForWidth (w)));
    // Taken before ownership moves to the window. The pointer is good only as long as that window
    // exists, so a caller must not rely on it after a close.
    auto* raw = dialog.get();
    auto* window = olvex::firmware::launchWindow (std::move (dialog), "Firmware Update Available", false, false);
    if (window == nullptr)
        return nullptr;
    window->setCentrePosition (area.getCentre());
    return raw;
}

void PreFirmwareUpdateDialog::batchChanged (std::vector<DeviceEntry> e, std::vector<DeviceEntry> r)
{
    JUCE_ASSERT_MESSAGE_THREAD
    entries = std::move (e);
    reconnectEntries = std::move (r);
    // The rows come first, because the window height depends on their number. The buttons come
    // last: rebuildBody() sets Continue from the entries alone, which would leave it enabled
    // during a running update.
    rebuildBody();
    fitWindowToContent();
    updateStatusButtons();
}

void PreFirmwareUpdateDialog::fitWindowToContent()
{
    auto* window = dynamic_cast<juce::DialogWindow*> (getTopLevelComponent());
    // Nothing to fit while the dialog is not inside a dialog window.
    if (window == nullptr)
        return;
    const auto* display = displayFor (window->getScreenBounds());
    if (display == nullptr)
        return;
    const auto area = display->totalArea;
    // The limit is for the whole window but the size set below is for its content, so the title
    // bar is taken off: 994 - 30 = 964 with a bar of 30.
    const int height = juce::jmin (juce::roundToInt (0.92 * area.getHeight()) - window->getTitleBarHeight(),
                                   contentHeightForWidth (getWidth()));
    window->setContentComponentSize (getWidth(), height);
    window->setCentrePosition (area.getCentre());
}
