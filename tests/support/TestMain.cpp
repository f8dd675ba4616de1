// main() of every test executable: JUCE's message manager lives on this thread for the whole
// run, and each test starts with a fresh scratch home.

#include "ScratchHome.h"

#include <gtest/gtest.h>
#include <csignal>

namespace olvex::test
{
void removeScratchRoot();
void prepareTestDisplay();

namespace
{
    class ScratchHomePerTest : public ::testing::EmptyTestEventListener
    {
        void OnTestStart (const ::testing::TestInfo& info) override
        {
            resetScratchHome (juce::String (info.test_suite_name()) + "." + info.name());
        }
    };
}
} // namespace olvex::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // A peer that hangs up (a loopback server, the display) shows up as an error, not a signal.
    std::signal (SIGPIPE, SIG_IGN);
    olvex::test::resetScratchHome ("startup");
    olvex::test::prepareTestDisplay();
    ::testing::UnitTest::GetInstance()->listeners().Append (new olvex::test::ScratchHomePerTest());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    olvex::test::removeScratchRoot();
    return result;
}
