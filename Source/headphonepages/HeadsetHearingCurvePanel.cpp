/*
 * Offers the saved profiles of the device family in a combo box and carries out what the user does
 * with them. refreshProfileList reads the folder and fills the combo and fileNames side by side,
 * so that the selected id leads back to a file name. Selection changes made with a notification
 * reach the listener through comboChanged, while a plain refresh is silent. The popup, the rename
 * dialog and the calibration finish later, so their callbacks hold a SafePointer to the panel and
 * check it first.
 */
#include "headphonepages/HeadsetHearingCurvePanel.h"

#include "common/HearingAssessmentResults.h"
#include "common/HearingTestState.h"
#include "headphonepages/BinauralProfileMenu.h"
#include "headphonepages/HeadphonePanelKit.h"
#include "headphonepages/HearingProfileDialogs.h"
#include "ui/CustomLookAndFeel.h"

namespace colours = olvex::headphonepages::colours;
using olvex::headphonepages::boldFont;

namespace
{
const juce::Colour dialogText (0xffe4e0eb);
const juce::Colour renameGreen (0xff0c8279);

/** The name editor and two buttons of the rename dialog; finish ends the dialog's window and
    hands the result (empty: cancelled) to onFinish, once. */
class ProfileRenameDialog : public juce::Component
{
public:
    ProfileRenameDialog (CustomLookAndFeel* lookAndFeel, const juce::String& currentName)
    {
        title.setText ("Rename Profile", juce::dontSendNotification);
        title.setJustificationType (juce::Justification::centred);
        title.setFont (boldFont (lookAndFeel, 30.0f));
        title.setColour (juce::Label::textColourId, dialogText);
        addAndMakeVisible (title);

        name.setText (currentName, false);
        name.applyFontToAllText (boldFont (lookAndFeel, 20.0f));
        name.setColour (juce::TextEditor::backgroundColourId, colours::well);
        name.setColour (juce::TextEditor::textColourId, dialogText);
        name.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x590c8279));
        name.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        name.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        name.setIndents (12, 0);
        name.setJustification (juce::Justification::centredLeft);
        name.setSelectAllWhenFocused (true);
        // Trimming turns a name of blanks into an empty one, which counts as cancelled.
        name.onReturnKey = [this] { finish (name.getText().trim()); };
        addAndMakeVisible (name);

        renameButton.setColour (juce::TextButton::buttonColourId, renameGreen);
        renameButton.setColour (juce::TextButton::buttonOnColourId, renameGreen);
        renameButton.onClick = [this] { finish (name.getText().trim()); };
        addAndMakeVisible (renameButton);

        cancelButton.setColour (juce::TextButton::buttonColourId, dialogText);
        cancelButton.onClick = [this] { finish ({}); };
        addAndMakeVisible (cancelButton);

        // Triggers resized, and the dialog window takes its size from this content.
        setSize (360, 206);
    }

    // Taking the callback out of onFinish first makes a second call harmless, for example Return
    // followed by a click. exitModalState only starts the closing: JUCE deletes the window later,
    // so the callback can still run here.
    void finish (const juce::String& result)
    {
        auto callback = std::exchange (onFinish, nullptr);
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
        if (callback)
            callback (result);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colours::page); }

    void resized() override
    {
        // Each height is cut to what is left, so none goes negative in a small window. At 360 by
        // 206 the title is at y 20, the editor at 72 and the buttons at 156, with Cancel starting
        // at x 238.
        const auto w = juce::jmax (getWidth() - 44, 0), h = juce::jmax (getHeight() - 40, 0);
        const auto t = juce::jmin (h, 34);
        title.setBounds (22, 20, w, t);
        const auto g = juce::jmin (h - t, 18);
        const auto e = juce::jmin (h - t - g, 30);
        name.setBounds (22, 20 + t + g, w, e);
        const auto b = juce::jmin (h - t - g - e, 30);
        const auto y = 20 + h - b;
        const auto r = juce::jmin (w, 100);
        renameButton.setBounds (22, y, r, b);
        const auto k = juce::jmin (w - r, 100);
        cancelButton.setBounds (22 + w - k, y, k, b);
    }

    void visibilityChanged() override
    {
        // Keyboard focus can only be taken once the whole parent chain is visible. Gaining it
        // selects the old name, so typing replaces it.
        if (isShowing())
            name.grabKeyboardFocus();
    }

    std::function<void (const juce::String&)> onFinish;

private:
    juce::Label title;
    juce::TextEditor name;
    juce::TextButton renameButton { "Rename" }, cancelButton { "Cancel" };
};
} // namespace

HeadsetHearingCurvePanel::HeadsetHearingCurvePanel (CustomLookAndFeel* lnf, Listener* l, std::shared_ptr<HeadsetParameterInterface>& d)
    : lookAndFeel (lnf), listener (l), device (d)
{
    caption = olvex::headphonepages::makeCentredCaption ("hearingCurveLabel", "Curve", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);

    newButton = std::make_unique<OlvexSimpleButton> ("New");
    newButton->textColour = colours::accent;
    newButton->font = boldFont (lookAndFeel, 18.0f);
    newButton->filled = true;
    newButton->onClick = [this] { startNewCalibration(); };
    addAndMakeVisible (*newButton);

    combo = std::make_unique<RefreshingComboBox> ("hearingCurveProfileCombo");
    combo->setColour (juce::ComboBox::backgroundColourId, colours::frame);
    combo->setColour (juce::ComboBox::textColourId, colours::caption);
    combo->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    combo->setLookAndFeel (&comboLookAndFeel);
    combo->onChange = [this] { comboChanged(); };
    // showProfilePopup builds its rows from fileNames, so the folder is read again before the list
    // opens.
    combo->onBeforeShowPopup = [this] { refreshProfileList(); };
    combo->showCustomPopup = [this] {
        showProfilePopup();
        return true;
    };
    addAndMakeVisible (*combo);

    // Needs the combo to exist, and does not call the listener during construction.
    refreshProfileList();
}

HeadsetHearingCurvePanel::~HeadsetHearingCurvePanel()
{
    // The list closes with the picker; its callbacks would find the picker gone anyway.
    if (openList != nullptr)
        openList->dismiss();
    combo->setLookAndFeel (nullptr);
}

juce::String HeadsetHearingCurvePanel::deviceNameFor (const HeadsetParameterInterface* d)
{
    if (d == nullptr)
        return {};
    // The headset has no return of its own: its case leaves the switch and shares the final return
    // with any value not listed.
    switch (d->getHeadphoneEQHost())
    {
        case HeadphoneEQHost::Studio: return "OLVEX Studio";
        case HeadphoneEQHost::Mic: return "OLVEX Mic";
        case HeadphoneEQHost::Headset: break;
    }
    return "OLVEX Headset";
}

juce::File HeadsetHearingCurvePanel::getProfileFolder() const
{
    return HearingAssessmentResults::getDeviceSaveDirectory (deviceNameFor (device.get()));
}

void HeadsetHearingCurvePanel::setFramed (bool shouldBeFramed)
{
    if (shouldBeFramed || ! framed)
        return;
    framed = false;
    caption->setVisible (false);
    // The panel's size has not changed, so JUCE would not lay it out again by itself.
    resized();
    repaint();
}

juce::String HeadsetHearingCurvePanel::getSelectedFileName() const
{
    // Ids 0 (nothing selected) and 1 ("None") give -2 and -1 and so an empty name; id 2 is
    // fileNames[0].
    const auto index = combo->getSelectedId() - 2;
    return index >= 0 && index < fileNames.size() ? fileNames[index] : juce::String();
}

// If the selected file has gone, the selection falls back to "None" without a word to the
// listener. A caller whose change must be heard has to select with a notification itself, as
// deleteProfile does.
void HeadsetHearingCurvePanel::refreshProfileList()
{
    // Must be read before the clear, which drops the selection and the names it is looked up in.
    const auto remembered = getSelectedFileName();
    combo->clear (juce::dontSendNotification);
    fileNames.clear();
    combo->addItem ("None", noneId);

    auto selection = noneId;
    const auto folder = getProfileFolder();
    // Without a folder the list is just "None".
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
        // Sorted regardless of case, before ids are given out: alpha.xml and Beta.xml get ids 2
        // and 3 and positions 0 and 1 in fileNames.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
        });
        for (int i = 0; i < files.size(); ++i)
        {
            combo->addItem (files[i].getFileNameWithoutExtension(), i + 2);
            fileNames.add (files[i].getFileName());
            if (remembered.isNotEmpty() && remembered == files[i].getFileName())
                selection = i + 2;
        }
    }
    combo->setSelectedId (selection, juce::dontSendNotification);
}

void HeadsetHearingCurvePanel::setSelectionToFile (const juce::String& fileName)
{
    if (fileName.isEmpty())
    {
        combo->setSelectedId (noneId, juce::sendNotificationSync);
        return;
    }
    // The file may be newer than the list, as after a calibration or a rename, so the folder is
    // read before the name is looked up.
    refreshProfileList();
    const auto index = fileNames.indexOf (fileName);
    // JUCE notifies only if the selection really changes; a file that was already selected and
    // stays so causes no call.
    combo->setSelectedId (index >= 0 ? index + 2 : noneId, juce::sendNotificationSync);
}

void HeadsetHearingCurvePanel::showProfilePopup()
{
    const auto folder = getProfileFolder();
    // Row 0 is "None" with an empty file name, so row r stands for combo id r + 1 and, from row 1
    // on, for fileNames[r - 1].
    juce::StringArray names { "None" }, files { juce::String() };
    for (auto& file : fileNames)
    {
        names.add (folder.getChildFile (file).getFileNameWithoutExtension());
        files.add (file);
    }
    const auto id = combo->getSelectedId();
    // The last argument is the current row: ids 0 and 1 give row 0, id 3 gives row 2, and a click
    // on row 2 selects id 3 again.
    auto list = std::make_unique<BinauralProfileMenu> (names, files, id < 2 ? 0 : id - 1);

    // The list may outlive the picker (its box closes later): every callback checks.
    juce::Component::SafePointer<HeadsetHearingCurvePanel> self (this);
    list->onRowClicked = [self] (int row) {
        if (self != nullptr)
            self->combo->setSelectedId (row + 1, juce::sendNotificationSync);
    };
    list->onViewResults = [self] (const juce::String& file) {
        if (self != nullptr)
            self->viewResults (file);
    };
    list->onRename = [self] (const juce::String& file) {
        if (self != nullptr)
            self->performRenameProfile (file);
    };
    list->onDelete = [self] (const juce::String& file) {
        if (self != nullptr)
            self->deleteProfile (file);
    };
    // A JUCE combo box regards its popup as open until hidePopup is called, and would otherwise
    // not react properly to the next click.
    list->onClosed = [self] {
        if (self != nullptr)
            self->combo->hidePopup();
    };

    // The box takes ownership of the list, so the plain pointer is fetched before the move. With
    // no parent component the box goes on the desktop, which is why it gets screen bounds.
    auto* listPointer = list.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (list), combo->getScreenBounds(), nullptr);
    // A click outside only closes the list; it does not also reach the component under it, such as
    // the combo itself.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    listPointer->setParentBox (&box);
    // The box deletes itself when dismissed; openList is a SafePointer and then becomes null.
    openList = &box;
}

void HeadsetHearingCurvePanel::performRenameProfile (const juce::String& fileName)
{
    const auto folder = getProfileFolder();
    const auto file = folder.getChildFile (fileName);
    if (! file.existsAsFile())
        return;
    const auto wasSelected = fileName == getSelectedFileName();

    auto dialog = std::make_unique<ProfileRenameDialog> (lookAndFeel, file.getFileNameWithoutExtension());
    juce::Component::SafePointer<HeadsetHearingCurvePanel> self (this);
    // Folder, file and selection are captured as they are now, so a change of device while the
    // dialog is open does not send the rename to another folder.
    dialog->onFinish = [self, folder, file, wasSelected] (const juce::String& newName) {
        if (self != nullptr)
            self->renameFinished (folder, file, wasSelected, newName);
    };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = colours::page;
    options.content.setOwned (dialog.release());
    // Escape closes the window without going through finish, so onFinish does not run and nothing
    // is renamed.
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.launchAsync();
}

void HeadsetHearingCurvePanel::renameFinished (const juce::File& folder, const juce::File& oldFile, bool wasSelected,
                                               const juce::String& newName)
{
    if (newName.isEmpty())
        return;
    // Each of the nine characters becomes an underscore, so the two strings must stay equally
    // long. "Left/Right" becomes "Left_Right"; with the slash kept, getChildFile would point into
    // a subfolder.
    const auto safeName = newName.replaceCharacters ("\\/:*?\"<>|", "_________");
    const auto target = folder.getChildFile (safeName + ".xml");
    // Stops an unchanged name from being reported as taken by its own file. A change of case
    // alone, "beta" to "Beta", also ends here and leaves the file as it is.
    if (target.getFullPathName().equalsIgnoreCase (oldFile.getFullPathName()))
        return;
    // Checked beforehand because moveFileTo replaces an existing target.
    if (target.existsAsFile())
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Rename Failed",
                                                     "A profile named \"" + safeName + "\" already exists.");
        return;
    }
    if (! oldFile.moveFileTo (target))
        return;
    // The refresh inside setSelectionToFile no longer finds the old name and silently falls back
    // to "None"; selecting the new name is then a real change, so the listener learns it.
    if (wasSelected)
        setSelectionToFile (safeName + ".xml");
    else
        refreshProfileList();
}

void HeadsetHearingCurvePanel::startNewCalibration()
{
    juce::Component::SafePointer<HeadsetHearingCurvePanel> self (this);
    // There is one shared callback, so this replaces whatever was set before. It is set before the
    // calibration starts and can outlive the panel, hence the check.
    olvex::hearingTest::onProfileSaved = [self] (const juce::String& fileName) {
        if (self != nullptr)
            self->setSelectionToFile (fileName);
    };
    HearingProfileDialogs::get().startNewProfile (device);
}

void HeadsetHearingCurvePanel::comboChanged()
{
    if (listener != nullptr)
        listener->hearingCurveProfileChanged (getSelectedFileName());
}

void HeadsetHearingCurvePanel::viewResults (const juce::String& fileName)
{
    // A false result is taken to mean that the profile has no results to show, and the user is
    // told.
    if (HearingProfileDialogs::get().viewProfile (deviceNameFor (device.get()), fileName))
        return;
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Show Results Failed",
                                                 "This profile does not contain valid calibration results.");
}

void HeadsetHearingCurvePanel::deleteProfile (const juce::String& fileName)
{
    // Read before anything changes, because both the selection and fileNames are about to.
    const auto wasSelected = fileName == getSelectedFileName();
    getProfileFolder().getChildFile (fileName).deleteFile();
    // Has to come before the refresh. The refresh would drop the missing file to "None" silently,
    // and selecting "None" afterwards would be no change, leaving the listener with the deleted
    // profile.
    if (wasSelected)
        combo->setSelectedId (noneId, juce::sendNotificationSync);
    refreshProfileList();
}

void HeadsetHearingCurvePanel::paint (juce::Graphics& g)
{
    if (framed)
        olvex::headphonepages::paintPanelFrame (g, getLocalBounds());
}

void HeadsetHearingCurvePanel::resized()
{
    const auto W = getWidth(), H = getHeight();
    int y = 0, rest = 0;
    if (framed)
    {
        y = juce::jmin (3, H);
        const auto c = juce::jmin (H - y, 15);
        caption->setBounds (0, y, W, c);
        rest = H - y - c;
        y += c + 4;
    }
    else
    {
        y = 4;
        rest = H;
    }
    // Centres a block of 50: the button's 22, a gap of 6 and the combo's 22. Framed at 200 by 100,
    // 82 remain under the caption, so the button is at y 34 and the combo at 62; unframed they are
    // at 25 and 53.
    y += (juce::jmax (rest - 8, 0) - 50) / 2;
    const auto w = juce::jmax (W - 20, 0);
    newButton->setBounds (10, y, w / 2, 22);
    combo->setBounds (10, y + 28, w, 22);
}

void HeadsetHearingCurvePanel::visibilityChanged()
{
    if (isVisible())
        refreshProfileList();
}
