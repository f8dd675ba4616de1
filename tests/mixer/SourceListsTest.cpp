// The four source lists over facades whose discovery answers what the test sets.
#include "SourceListTestSupport.h"

#include <gtest/gtest.h>

using namespace olvex::test;
using Names = std::vector<juce::String>;

// All four lists report to the same listener, so the single change is the first update of the
// other list gaining its fixed item. Its second update finds the item there and reports nothing.
TEST (SourceLists, WithoutAFacadeNothingChangesAndTheOtherListStillHoldsItsOneItem)
{
    ListChanges changes;
    InputDeviceSourceList inputs ({}, &changes);
    OutputDeviceSourceList outputs ({}, &changes);
    ApplicationSourceList apps ({}, &changes);
    OtherSourcesList other ({}, &changes);
    for (AudioSourceListBase* list : std::initializer_list<AudioSourceListBase*> { &inputs, &outputs, &apps, &other })
        list->updateList();
    EXPECT_TRUE (namesOf (inputs).empty());
    EXPECT_TRUE (namesOf (apps).empty());
    EXPECT_EQ (namesOf (other), Names { "Listening Device" });
    EXPECT_EQ (changes.calls, 1);
    other.updateList();
    EXPECT_EQ (changes.calls, 1);
}

TEST (SourceLists, EachListAsksItsOwnServiceOfTheFirstFacadeOnly)
{
    SetFacade first, second;
    first.devices->capture = { "Mic A" };
    first.devices->render = { "Speakers" };
    first.sessions->sessions = { "Player" };
    second.devices->capture = { "Other" };
    ListChanges changes;
    InputDeviceSourceList inputs ({ first.facade, second.facade }, &changes);
    OutputDeviceSourceList outputs ({ first.facade, second.facade }, &changes);
    ApplicationSourceList apps ({ first.facade, second.facade }, &changes);
    inputs.updateList();
    outputs.updateList();
    apps.updateList();
    EXPECT_EQ (namesOf (inputs), Names { "Mic A" });
    EXPECT_EQ (namesOf (outputs), Names { "Speakers" });
    EXPECT_EQ (namesOf (apps), Names { "Player" });
    // The item carries the type of its list, as the names alone don't tell a device from an
    // application.
    EXPECT_EQ (inputs.getItems()[0]->sourceType, AudioSourceType::InputDevice);
    EXPECT_EQ (apps.getItems()[0]->sourceType, AudioSourceType::Application);
    // Three updates ran and the second facade was never asked, although its capture list has a
    // different answer.
    EXPECT_EQ (second.devices->calls, 0);

    // The first device leaves: the next facade answers.
    inputs.removeWindowsAudioControl (first.facade);
    // Removing a facade that is already gone changes nothing: the second one must still be there,
    // as the size of 1 below shows.
    inputs.removeWindowsAudioControl (first.facade);
    inputs.updateList();
    EXPECT_EQ (namesOf (inputs), Names { "Other" });
    EXPECT_EQ (inputs.getControls().size(), 1u);
}

TEST (SourceLists, AFacadeWithoutTheServiceEmptiesTheListTellingOnce)
{
    SetFacade set;
    set.sessions->sessions = { "A", "B" };
    ListChanges changes;
    ApplicationSourceList apps ({ set.facade }, &changes);
    apps.updateList();
    ASSERT_EQ (changes.calls, 1);
    // The facade stays and only its service goes. The list drops from two items to none and
    // reports that once, not once per item; the next update finds it already empty and stays
    // silent.
    set.facade->audioSessionDiscovery.reset();
    apps.updateList();
    EXPECT_TRUE (namesOf (apps).empty());
    EXPECT_EQ (changes.calls, 2);
    apps.updateList();
    EXPECT_EQ (changes.calls, 2);
}

TEST (SourceLists, ItemsThatStayKeepTheirObjectsAndAssignmentsInOrder)
{
    SetFacade set;
    ListChanges changes;
    InputDeviceSourceList inputs ({ set.facade }, &changes);

    // One answer of the service, the items expected after the update, and the total number of
    // notifications so far, not those of this step alone.
    struct Step
    {
        Names answer, items;
        int calls;
    };
    // In the second step A leaves, B stays and C is added behind it. In the fourth the service
    // names C first and twice, yet the items keep their order B, C. In the last the repeated D
    // makes one item.
    const Step steps[] = {
        { { "A", "B" }, { "A", "B" }, 1 },
        { { "B", "C" }, { "B", "C" }, 2 },
        { { "B", "C" }, { "B", "C" }, 2 },      // unchanged: nobody is told
        { { "C", "C", "B" }, { "B", "C" }, 2 }, // duplicates and order of the answer change nothing
        { { "D", "D" }, { "D" }, 3 },
    };
    std::shared_ptr<AudioSourceListItem> b;
    for (const auto& step : steps)
    {
        set.devices->capture = step.answer;
        inputs.updateList();
        EXPECT_EQ (namesOf (inputs), step.items);
        EXPECT_EQ (changes.calls, step.calls);
        // True in the first step only, where B stands at index 1. The fader number marks the
        // object, so a rebuilt item with the same name would be noticed.
        if (b == nullptr)
        {
            b = inputs.getItems()[1];
            b->assignedFader = 3;
        }
        else if (step.items.front() == "B")
        {
            // Compares pointers: B has moved to index 0 but must be the same object. This runs for
            // the second to fourth steps; in the last one B is gone.
            EXPECT_EQ (inputs.getItems()[0], b);
            EXPECT_EQ (inputs.getItems()[0]->assignedFader, 3);
        }
    }
}
