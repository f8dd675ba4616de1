// The mixer pages' tests: the application's look and feel and the manual clock.
#pragma once

#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include "ui/CustomLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace olvex::test
{

/** Waits (real time, with a limit) for another thread's progress, without the message loop. */
inline bool waitForOtherThread (std::function<bool()> cond, int limitMs = 5000)
{
    const auto limit = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! cond())
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class MixerPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme()); }
    void TearDown() override {}

    ManualClock clock;
    CustomLookAndFeel look;
};

} // namespace olvex::test
