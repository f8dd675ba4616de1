#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>

/** Saves a store's file against the faults of the writing side, beside the damage harness of
    the reading side:

    - a disk that fills at every point of the file (spread over larger files): the program's one
      writer is given a byte limit per save, after which it finds no space;
    - a read-only folder (not when the tests run as root, whom no mode stops);
    - a folder in the file's place.

    No case lets the save complete, so after every one the file holds its old bytes whole (the
    new ones are checked by a save without a fault first), the writer reported the failure
    naming the file, the store's own save did not say it saved, and the folder holds
    nothing but what it held before (no temporary, no copy cut short).

    Each store is registered once, in its own suite:

        OLVEX_WRITE_FAULT_STORE (AssignmentsFile)
        {
            writeFaults::Store s;
            s.writeSample = [] { ...the user's file as the program writes it...; return file; };
            s.save = [] { ...one change saved as the program saves it...; return said; };
            return s;
        }
*/
namespace olvex::test::writeFaults
{

/** What the store's own save operation told its caller. */
enum class Said
{
    saved,
    failed,
    nothing   // the operation returns nothing; only the log says
};

struct Store
{
    /** Writes the user's file as it stands before the save, in the scratch home; returns it. */
    std::function<juce::File()> writeSample;

    /** Makes one change and saves it as the program does, from the file on disk (a fresh object
        each time); the same change every time. */
    std::function<Said()> save;

    /** The folder whose content is checked and restored; the file's folder when empty. */
    juce::File watchedFolder;

    /** How many byte limits to try, spread over the file when it is longer. */
    int limits = 200;
};

/** Runs every case; failures name the case. */
void check (const Store& store);

} // namespace olvex::test::writeFaults

/** Registers a store: defines the test WriteFaults.<Name>. */
#define OLVEX_WRITE_FAULT_STORE(Name)                                                      \
    static ::olvex::test::writeFaults::Store olvexWriteFaultStore_##Name();                \
    TEST (WriteFaults, Name) { ::olvex::test::writeFaults::check (olvexWriteFaultStore_##Name()); } \
    static ::olvex::test::writeFaults::Store olvexWriteFaultStore_##Name()
