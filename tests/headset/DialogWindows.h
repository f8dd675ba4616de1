#pragma once

#include <JuceHeader.h>

#include <vector>

namespace olvex::test
{
/** The visible dialog windows whose content is a T. */
template <typename T>
std::vector<juce::DialogWindow*> windowsShowing()
{
    std::vector<juce::DialogWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dynamic_cast<T*> (w->getContentComponent()) != nullptr && w->isVisible())
                found.push_back (w);
    return found;
}
} // namespace olvex::test
