// The program "OLVEX App". A minimal application object and main window; the real start-up
// sequence, window and menu-bar item replace these.

#include <JuceHeader.h>

#include "common/AppGlobals.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"

namespace
{

class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name)
        : DocumentWindow (name, juce::Colour (0xff202124), DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

class OlvexApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return JUCE_APPLICATION_NAME_STRING; }
    const juce::String getApplicationVersion() override { return olvexBuildVersion; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String& commandLine) override
    {
        OlvexLog::start();
        CrashReporting::start();
        OlvexLog::milestone ("boot", "OLVEX App " + getApplicationVersion() + " starting on "
                                         + juce::SystemStats::getOperatingSystemName());
        applyUpdateChannelSwitch (commandLine);
        CrashReporting::refreshReleaseChannel();

        mainWindow = std::make_unique<MainWindow> (getApplicationName());

        OlvexLog::milestone ("boot", "main window created in " + juce::String (OlvexLog::millisecondsSinceStart()) + " ms");
        CrashReporting::updateGraphicsContext (mainWindow->getPeer());

        // The device registry starts hot-plug detection on the real USB libraries; the devices
        // present now arrive on the message thread once start-up returns.
        OlvexMicWinUsbDevice::registerWithFactory();
        deviceRegistry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (nullptr, nullptr, mainWindow.get(), nullptr, nullptr);
    }

    void shutdown() override
    {
        deviceRegistry = nullptr;
        mainWindow = nullptr;
        OlvexLog::milestone ("app", "shutdown after " + juce::String (OlvexLog::millisecondsSinceStart() / 1000) + " s");
        CrashReporting::shutdown();
        OlvexLog::shutdown();
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> deviceRegistry;
};

} // namespace

START_JUCE_APPLICATION (OlvexApplication)
