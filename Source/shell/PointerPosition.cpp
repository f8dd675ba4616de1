/*
 * Answers with the installed source when there is one, and otherwise with a single static wrapper
 * of the desktop's main mouse source.
 */
#include "shell/PointerPosition.h"

namespace olvex
{

namespace
{
    class MainMouseSource final : public PointerPosition
    {
    public:
        juce::Point<float> getScreenPosition() const override
        {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        }
    };

    // Not owned: an installed source must stay alive until it is replaced.
    PointerPosition* installed = nullptr;
}

PointerPosition& PointerPosition::get()
{
    static MainMouseSource mainMouse;
    return installed != nullptr ? *installed : mainMouse;
}

void PointerPosition::install (PointerPosition* source) { installed = source; }

} // namespace olvex
