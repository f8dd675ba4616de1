/*
 * Closing takes the window off the desktop before the callback runs.
 */
#include "shell/OLVEXDocumentWindow.h"

void OLVEXDocumentWindow::closeButtonPressed()
{
    removeFromDesktop();
    if (onCloseCallback) onCloseCallback();
}
