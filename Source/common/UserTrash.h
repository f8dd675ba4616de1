#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** Moves a file or folder into the user's trash as the desktop trash convention describes it:
    into "Trash/files" of the user's data folder ($XDG_DATA_HOME, else ~/.local/share), with a
    matching "Trash/info/<name>.trashinfo" that records where it came from and when, so the
    desktop's trash can put it back. A name already in the trash gets a numbered variant.

    (The framework's own File::moveToTrash on this platform prefers ~/.Trash, writes no
    information file and gives up when the folder does not exist yet.)

    Returns false, leaving the file where it was, when it could not be moved; a missing file
    counts as done. */
bool moveToUserTrash (const juce::File& file);

/** The trash folder used above ("…/Trash"). */
juce::File userTrashFolder();

} // namespace olvex
