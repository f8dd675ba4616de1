/*
 * Gives the test process a throwaway home: one root folder per run, made on first use below the
 * system's temp folder, with a new folder inside it for each reset. A reset also rewrites the
 * environment variables, so it affects whatever reads them later, child processes included.
 */
#include "ScratchHome.h"

#include <cstdlib>
#include <unistd.h>

namespace olvex::test
{

namespace
{
    juce::File currentHome;

    juce::File runRoot()
    {
        static const juce::File root = []
        {
            // Time and process id in the name keep test executables that run side by side apart.
            auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("olvex-tests")
                           .getNonexistentChildFile ("run-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String ((int) ::getpid()), {}, false);
            dir.createDirectory();
            return dir;
        }();
        return root;
    }

    void setEnv (const char* name, const juce::File& dir)
    {
        dir.createDirectory();
        ::setenv (name, dir.getFullPathName().toRawUTF8(), 1);
    }
}

// An empty File until the first resetScratchHome().
juce::File scratchHome() { return currentHome; }

juce::File resetScratchHome (const juce::String& name)
{
    auto safe = juce::File::createLegalFileName (name).replaceCharacter (' ', '_');
    // A name used before gets another folder, so a repeated test does not find its earlier files.
    currentHome = runRoot().getNonexistentChildFile (safe.isEmpty() ? juce::String ("home") : safe, {}, false);
    currentHome.createDirectory();

    setEnv ("HOME", currentHome);
    setEnv ("XDG_CONFIG_HOME", currentHome.getChildFile (".config"));
    setEnv ("XDG_DATA_HOME", currentHome.getChildFile (".local/share"));
    setEnv ("XDG_CACHE_HOME", currentHome.getChildFile (".cache"));
    setEnv ("XDG_STATE_HOME", currentHome.getChildFile (".local/state"));
    setEnv ("XDG_RUNTIME_DIR", currentHome.getChildFile (".run"));
    currentHome.getChildFile (".run").setExecutePermission (true);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS"); // no test reaches the user's session; some start their own

    return currentHome;
}

/** Removes the run's scratch root at exit, unless OLVEX_KEEP_SCRATCH is set. */
void removeScratchRoot()
{
    // Only the variable's presence counts, whatever its value.
    if (std::getenv ("OLVEX_KEEP_SCRATCH") == nullptr)
        runRoot().deleteRecursively();
}

} // namespace olvex::test
