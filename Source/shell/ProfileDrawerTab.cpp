/*
 * Decides when the drawer opens and closes. A desktop-wide mouse listener calls updateHover(),
 * which schedules delayedOpen() or delayedClose(), while clicks and the lock act at once. Each
 * scheduled call carries the generation current when it was made; later events raise the counter,
 * so an outdated call finds a mismatch and does nothing. Showing and hiding both go through
 * showDrawer(), which also reports the layout change.
 */
#include "shell/ProfileDrawerTab.h"

#include "shell/PointerPosition.h"
#include "shell/olvex_SidePanel.h"

ProfileDrawerTab::ProfileDrawerTab (OlvexSidePanel& d) : drawer (d)
{
    setAlwaysOnTop (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The tab's own mouse callbacks would miss a pointer that is over the drawer or elsewhere in
    // the application.
    juce::Desktop::getInstance().addGlobalMouseListener (&hoverWatcher);
}

ProfileDrawerTab::~ProfileDrawerTab()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&hoverWatcher);
}

juce::Point<int> ProfileDrawerTab::pointer() const
{
    const auto p = olvex::PointerPosition::get().getScreenPosition();
    return { (int) p.x, (int) p.y };
}

bool ProfileDrawerTab::isPointerOverBand() const
{
    const auto p = pointer();
    const auto bounds = getScreenBounds();
    const auto h = bounds.getHeight();
    // A tab 600 high at position 0.5 gets a band of 60 pixels, from 270 up to but not including
    // 330; a tab 100 high gets the minimum of 12.
    const auto band = juce::jmax (12, (int) (0.1f * (float) h));
    const auto top = bounds.getY() + (int) ((float) h * tabPosition) - band / 2;
    return p.x >= bounds.getX() && p.x < bounds.getRight() && p.y >= top && p.y < top + band;
}

void ProfileDrawerTab::setTabPosition (float position)
{
    tabPosition = position;
    repaint();
}

void ProfileDrawerTab::showDrawer (bool show)
{
    drawer.showOrHide (show);
    if (onLayoutChanged && isShowing())
        onLayoutChanged();
    repaint();
}

bool ProfileDrawerTab::drawerEditorHasFocus() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The cast gives null when nothing has the focus, so isParentOf() is reached only with a real
    // editor.
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && drawer.isParentOf (focused);
}

void ProfileDrawerTab::updateHover()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (lockedOpen || pressed)
        return;

    const auto p = pointer();
    const auto shown = drawer.isPanelShowing();
    // Closed, only the grip's band counts; open, the whole tab and the drawer do, so the pointer
    // can travel between them.
    const auto over = shown ? (getScreenBounds().contains (p) || drawer.getScreenBounds().contains (p))
                            : isPointerOverBand();
    const auto wasHovering = hovering;
    if (over != hovering)
    {
        hovering = over;
        repaint();
    }

    // After a closing click or a drag the pointer still rests on the grip and would open the
    // drawer again; opening by hover stays off until the pointer has left.
    if (hoverOpenSuppressed)
    {
        if (! over)
            hoverOpenSuppressed = false;
        return;
    }

    if (over && shown)
    {
        // Voids a pending close when the pointer comes back in time.
        ++generation;
    }
    else if (over)
    {
        // Only the move onto the band schedules an opening; doing so on each event would put it
        // off for as long as the pointer keeps moving.
        if (! wasHovering)
        {
            const auto scheduled = ++generation;
            pendingOpen = olvex::Clock::get().callAfter (hoverOpenDelayMs, [this, scheduled] { delayedOpen (scheduled); });
        }
    }
    else
    {
        // Each event outside restarts the 600 ms, and the raised counter also voids an opening
        // still pending.
        const auto scheduled = ++generation;
        pendingClose = olvex::Clock::get().callAfter (hoverCloseDelayMs, [this, scheduled] { delayedClose (scheduled); });
    }
}

void ProfileDrawerTab::delayedOpen (int scheduledGeneration)
{
    // The pointer is polled again because it may have left without an event reaching the tab.
    if (scheduledGeneration != generation || lockedOpen || pressed || hoverOpenSuppressed || ! isPointerOverBand()
        || drawer.isPanelShowing())
        return;
    showDrawer (true);
}

// A close refused because an editor has the focus is not retried by itself; the next mouse event
// outside schedules another.
void ProfileDrawerTab::delayedClose (int scheduledGeneration)
{
    // A hidden drawer has nothing to close; hiding it again would only re-lay out the window.
    if (scheduledGeneration != generation || lockedOpen || drawerEditorHasFocus() || ! drawer.isPanelShowing())
        return;
    showDrawer (false);
}

void ProfileDrawerTab::setLockedOpen (bool shouldBeLocked)
{
    lockedOpen = shouldBeLocked;
    hoverOpenSuppressed = false;
    ++generation;
    showDrawer (shouldBeLocked);
}

void ProfileDrawerTab::mouseDown (const juce::MouseEvent& e)
{
    pressY = e.y;
    // The state at the press, not at the release, decides whether a click closes or opens.
    openAtPress = drawer.isPanelShowing();
    pressed = true;
    dragMoved = false;
    ++generation;
    repaint();
}

void ProfileDrawerTab::mouseDrag (const juce::MouseEvent& e)
{
    // Once the pointer has moved 4 pixels the press stays a drag, even if it returns to where it
    // began.
    if (std::abs (e.y - pressY) >= 4)
        dragMoved = true;
    const auto h = (float) getHeight();
    if (! dragMoved || h <= 0.0f)
        return;

    // The grip stays whole inside the tab.
    const auto margin = (juce::jmin (4.0f * (float) getWidth(), 0.04f * h) + 2.0f) / h;
    const auto at = (float) e.y / h;
    // For a tab 20 wide and 500 high the margin is (20 + 2) / 500 = 0.044, so the position stays
    // between 0.044 and 0.956.
    tabPosition = at < margin ? margin : juce::jmin (1.0f - margin, at);
    repaint();
}

void ProfileDrawerTab::mouseUp (const juce::MouseEvent&)
{
    pressed = false;

    if (dragMoved)
    {
        dragMoved = false;
        if (onPositionChanged)
            onPositionChanged (tabPosition);
        if (! drawer.isPanelShowing())
            hoverOpenSuppressed = true;
    }
    else if (openAtPress)
    {
        // Remembered because the lock is dropped before the drawer closes, and the callback is due
        // only if there was one.
        const auto wasLocked = lockedOpen;
        lockedOpen = false;
        ++generation;
        showDrawer (false);
        hoverOpenSuppressed = true;
        if (wasLocked && onLockChanged)
            onLockChanged (false);
    }
    else
    {
        hoverOpenSuppressed = false;
        showDrawer (true);
    }
    repaint();
}

bool ProfileDrawerTab::hitTest (int x, int y)
{
    // Only the grip takes clicks: the right 70 percent of the width, and the same half height
    // about the centre as paint() draws. Elsewhere they go to what lies beneath.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto c = h * tabPosition;
    const auto half = juce::jmin (4.0f * w, 0.04f * h);
    return (float) x >= 0.3f * w && (float) y >= c - half && (float) y <= c + half;
}

void ProfileDrawerTab::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto c = tabPosition * h;
    const auto xe = w - 2.0f, xl = 0.3f * (w - 2.0f);
    const auto s = juce::jmin (4.0f * w, 0.04f * h);

    // The drawer's edge with the grip bulging out to the left.
    juce::Path edge;
    edge.startNewSubPath (xe, 0.0f);
    edge.lineTo (xe, c - s);
    edge.cubicTo (xe, c - 0.75f * s, xl, c - 0.75f * s, xl, c - 0.5f * s);
    edge.lineTo (xl, c + 0.5f * s);
    edge.cubicTo (xl, c + 0.75f * s, xe, c + 0.75f * s, xe, c + s);
    edge.lineTo (xe, h);

    // A closed copy is filled while the open outline is stroked, so no line runs down the right
    // side.
    auto filled = edge;
    filled.lineTo (w, h);
    filled.lineTo (w, 0.0f);
    filled.closeSubPath();
    g.setColour (juce::Colour (0xff272629));
    g.fillPath (filled);

    g.setColour (juce::Colour (0xff0e0e11));
    g.strokePath (edge, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The chevron points the way the drawer would move.
    const auto e = (xe + xl) / 2.0f, f = 0.4f * (xe - xl), gap = 0.35f * s;
    const auto dir = drawer.isPanelShowing() ? 1.0f : -1.0f;
    juce::Path chevron;
    chevron.startNewSubPath (e - dir * f / 2.0f, c - gap);
    chevron.lineTo (e + dir * f / 2.0f, c);
    chevron.lineTo (e - dir * f / 2.0f, c + gap);
    g.setColour (hovering || pressed ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 166));
    g.strokePath (chevron, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
