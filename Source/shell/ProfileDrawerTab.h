#pragma once

#include <JuceHeader.h>
#include "common/Clock.h"

#include <functional>
#include <memory>

class OlvexSidePanel;

/** The handle on the edge of the profiles drawer. Resting the pointer on its grip opens the
    drawer after 350 ms; it closes 600 ms after the pointer has left both tab and drawer (not while
    a text editor in the drawer has the focus); a click opens or closes it, and dragging moves the
    grip up and down. While locked open the pointer neither opens nor closes it. Message thread. */
class ProfileDrawerTab : public juce::Component
{
public:
    explicit ProfileDrawerTab (OlvexSidePanel& drawer);
    ~ProfileDrawerTab() override;

    /** A click on the tab ended the lock (always false). */
    std::function<void (bool)> onLockChanged;
    /** A drag moved the grip; the new position. */
    std::function<void (float)> onPositionChanged;
    /** The tab opened or closed the drawer. */
    std::function<void()> onLayoutChanged;

    /** Re-evaluates hovering after a mouse event anywhere in the application. */
    void updateHover();
    /** The pointer is on the grip's band (at least 12 pixels high). */
    bool isPointerOverBand() const;

    void setLockedOpen (bool lockedOpen);
    bool isLockedOpen() const { return lockedOpen; }
    bool isHovering() const { return hovering; }

    /** Vertical centre of the grip as a share of the tab's height. */
    float getTabPosition() const { return tabPosition; }
    void setTabPosition (float position);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    static constexpr int hoverOpenDelayMs = 350;
    static constexpr int hoverCloseDelayMs = 600;

private:
    /** Hands every mouse event of the application to updateHover(). */
    class HoverWatcher : public juce::MouseListener
    {
    public:
        explicit HoverWatcher (ProfileDrawerTab& t) : tab (t) {}
        void mouseMove (const juce::MouseEvent&) override { tab.updateHover(); }
        void mouseEnter (const juce::MouseEvent&) override { tab.updateHover(); }
        void mouseExit (const juce::MouseEvent&) override { tab.updateHover(); }
        void mouseDown (const juce::MouseEvent&) override { tab.updateHover(); }
        void mouseDrag (const juce::MouseEvent&) override { tab.updateHover(); }

    private:
        ProfileDrawerTab& tab;
    };

    void delayedOpen (int scheduledGeneration);
    void delayedClose (int scheduledGeneration);
    void showDrawer (bool show);
    bool drawerEditorHasFocus() const;
    juce::Point<int> pointer() const;

    OlvexSidePanel& drawer;
    bool lockedOpen = false;
    bool hovering = false;
    bool pressed = false;
    bool dragMoved = false;
    bool hoverOpenSuppressed = false;
    bool openAtPress = false;
    int generation = 0;
    int pressY = 0;
    float tabPosition = 0.5f;
    HoverWatcher hoverWatcher { *this };
    std::unique_ptr<olvex::ScheduledCall> pendingOpen, pendingClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileDrawerTab)
};
