/*
 * Holds a borrowed pointer to the installed dialogs and falls back to a static do-nothing object.
 */
#include "headphonepages/HearingProfileDialogs.h"

namespace
{
HearingProfileDialogs* installed = nullptr;
}

HearingProfileDialogs& HearingProfileDialogs::get()
{
    static HearingProfileDialogs silent;
    return installed != nullptr ? *installed : silent;
}

void HearingProfileDialogs::install (HearingProfileDialogs* dialogs)
{
    installed = dialogs;
}
