#pragma once

/** What the main window offers the main component. */
class IMainWindowVisibility
{
public:
    virtual ~IMainWindowVisibility() = default;

    /** Shows or hides the window; the first call after start-up also restores the saved position. */
    virtual void setVisibility (bool const& visible) = 0;
    /** The setting "openAppToSystemTray": the application starts in the menu bar. */
    virtual bool getMininimizedToTray() = 0;
};
