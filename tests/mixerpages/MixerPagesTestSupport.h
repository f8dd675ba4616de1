// The mixer pages' tests: the application's look and feel and the manual clock.
#pragma once

#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include "ui/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace olvex::test
{

class MixerPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme()); }
    void TearDown() override {}

    ManualClock clock;
    CustomLookAndFeel look;
};

} // namespace olvex::test
