/*
 * Checks the support code other tests lean on: a separate home directory per test, a message loop
 * that runs until a condition holds or time runs out, and components rendered to images without a
 * window.
 */
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    // Carries the path from the first ScratchHome test to the second, so the two must run in that
    // order within one process.
    juce::String homeSeenByFirstTest;
}

TEST (ScratchHome, EachTestGetsAFreshEmptyHome_1)
{
    auto home = olvex::test::scratchHome();
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).isAChildOf (home));
    EXPECT_FALSE (home.isAChildOf (juce::File ("/root")));
    home.getChildFile ("left-behind").create();
    homeSeenByFirstTest = home.getFullPathName();
}

TEST (ScratchHome, EachTestGetsAFreshEmptyHome_2)
{
    auto home = olvex::test::scratchHome();
    EXPECT_NE (home.getFullPathName(), homeSeenByFirstTest);
    EXPECT_FALSE (home.getChildFile ("left-behind").exists());
}

TEST (MessageLoop, RunsUntilWorkPostedFromAnotherThreadArrives)
{
    std::atomic<bool> done { false };
    // The flag is set only once the loop delivers the posted call, which is why the loop runs
    // before the join.
    std::thread worker ([&] { juce::MessageManager::callAsync ([&] { done = true; }); });
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return done.load(); }));
    worker.join();
}

TEST (MessageLoop, GivesUpAfterItsTimeout)
{
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (olvex::test::runMessageLoopUntil ([] { return false; }, 50));
    // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 50u);
}

TEST (ComponentImages, RendersHeadlessAndSavesAReadablePng)
{
    struct Box : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::red);
            g.fillRect (getLocalBounds().removeFromRight (getWidth() / 2));
        }
    } box;

    auto image = olvex::test::renderComponent (box, 40, 20, 2.0f);
    // Scale 2 turns 40 by 20 into 80 by 40 pixels, so red starts at pixel 40: x = 10 is black and
    // x = 70 red.
    ASSERT_EQ (image.getWidth(), 80);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (70, 10), juce::Colours::red);

    auto file = olvex::test::saveSnapshot (image, "harness-box");
    auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getPixelAt (70, 10), juce::Colours::red);
}
