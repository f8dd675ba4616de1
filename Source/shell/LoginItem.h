#pragma once

#include <Foundation/Foundation.h>

/** The application bundle in the user's login items (the start-at-login toggle). enable and
    disable return whether the login items now say what was asked, so the toggle can tell the
    user; a list that cannot be opened is also logged. */
bool enableLoginItem (NSBundle& bundle);
bool disableLoginItem (NSBundle& bundle);
bool isLoginItemEnabled (NSBundle& bundle);
