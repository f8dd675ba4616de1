/*
 * Runs JUCE's dispatch loop in slices of real time, so work posted to the message thread gets done
 * while a test waits there.
 */
#include "MessageLoop.h"

namespace olvex::test
{

bool runMessageLoopUntil (std::function<bool()> cond, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    jassert (mm->isThisTheMessageThread());
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! cond())
    {
        // cond() may itself pump the loop, so it gets a last say.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return cond();
        mm->runDispatchLoopUntil (2);
    }
    return true;
}

void pumpMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace olvex::test
