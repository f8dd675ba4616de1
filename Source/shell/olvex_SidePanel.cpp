/*
 * Runs a sliding panel as a small state machine around a target flag and an optional Slide.
 * showOrHide() sets the flag and starts a Slide from the current bounds; slideFrame() reschedules
 * itself until the time is up, then slideEnded() reports the result and hides a closed panel. A
 * resize of the parent cuts a slide short and places the panel directly. Drags reach the panel
 * through a global mouse listener, move it by hand, and end in another showOrHide(), so opening,
 * closing and springing back share one path.
 */
#include "shell/olvex_SidePanel.h"

namespace
{
// With a 250 ms slide, timely frames fall at 20, 40 and so on up to 240 ms, and the last wait
// shrinks to 10 ms.
constexpr int frameMs = 20;

/** Share of the way covered after a share of the time, starting at full speed and slowing to a
    stop: the framework animator's curve for start speed 1 and end speed 0. */
double easedProgress (double t)
{
    constexpr double startSpeed = 4.0 / 3.0, midSpeed = 4.0 / 3.0, endSpeed = 0.0;
    return t < 0.5 ? t * (startSpeed + t * (midSpeed - startSpeed))
                   : 0.5 * (startSpeed + 0.5 * (midSpeed - startSpeed))
                         + (t - 0.5) * (midSpeed + (t - 0.5) * (endSpeed - midSpeed));
}
} // namespace

OlvexSidePanel::OlvexSidePanel (const juce::String& title, int width, bool positionOnLeft, juce::Component* content,
                                bool ownsContent)
    : panelOnLeft (positionOnLeft), panelWidth (width)
{
    lookAndFeelChanged();

    titleLabel.setText (title, juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    juce::Path cross;
    // The cross is drawn in a unit square because the button scales its shape to its own bounds,
    // which resized() sets.
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.12f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.12f);
    dismissButton.setShape (cross, false, true, false);
    dismissButton.onClick = [this] { showOrHide (false); };
    addAndMakeVisible (dismissButton);

    // A drag is delivered to the component it began on, so without a global listener the panel
    // would miss drags that start outside it.
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    if (content != nullptr)
        setContent (content, ownsContent);

    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
}

OlvexSidePanel::~OlvexSidePanel()
{
    // The pending frame's callback captures this, so it is dropped before anything else is taken
    // down.
    slide.reset();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    if (parent != nullptr)
        parent->removeComponentListener (this);
}

void OlvexSidePanel::setShadowWidth (int width)
{
    shadowWidth = width;
    // The component's own bounds have not changed, so the layout has to be run by hand to move the
    // shadow strip.
    resized();
    repaint();
}

void OlvexSidePanel::setContent (juce::Component* content, bool ownsContent)
{
    if (contentComponent.get() == content)
        return;
    // The old component is detached before the pointer is replaced: one the panel does not own
    // would otherwise stay behind as a child.
    if (contentComponent != nullptr)
        removeChildComponent (contentComponent.get());
    contentComponent.set (content, ownsContent);
    if (content != nullptr)
        addAndMakeVisible (content);
    resized();
}

// Passing null brings back the title label and the dismiss button, whatever keepDismissButton
// says.
void OlvexSidePanel::setTitleBarComponent (juce::Component* titleBar, bool keepDismissButton, bool ownsTitleBar)
{
    if (titleBarComponent != nullptr)
        removeChildComponent (titleBarComponent.get());
    titleBarComponent.set (titleBar, ownsTitleBar);
    showDismissButton = keepDismissButton;
    if (titleBar != nullptr)
        addAndMakeVisible (titleBar);
    titleLabel.setVisible (titleBar == nullptr);
    dismissButton.setVisible (titleBar == nullptr || keepDismissButton);
    resized();
}

// In an 800x600 parent, a right-hand panel of width 300 is shown at x 500 and hidden at x 800; on
// the left it is shown at 0 and hidden at -300. A parent narrower than the panel limits the shown
// width but not the hidden one.
juce::Rectangle<int> OlvexSidePanel::targetBounds (bool shown) const
{
    if (parent == nullptr)
        return getBounds();

    const auto w = parent->getWidth(), h = parent->getHeight();
    const auto shownWidth = juce::jmin (w, panelWidth);
    const auto hiddenWidth = juce::jmax (0, panelWidth);

    if (panelOnLeft)
        return shown ? juce::Rectangle<int> (0, 0, shownWidth, h) : juce::Rectangle<int> (-panelWidth, 0, hiddenWidth, h);
    return shown ? juce::Rectangle<int> (w - shownWidth, 0, shownWidth, h) : juce::Rectangle<int> (w, 0, hiddenWidth, h);
}

void OlvexSidePanel::showOrHide (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == nullptr)
        return;

    panelShowing = show;

    // Replacing the Slide discards the old one with its pending frame, and starting from the
    // current bounds lets a reversed slide or a released drag continue from where the panel is.
    slide = std::make_unique<Slide>();
    slide->from = getBounds();
    slide->to = targetBounds (show);
    slide->startMs = olvex::Clock::get().nowMs();
    slide->nextFrame = olvex::Clock::get().callAfter (frameMs, [this] { slideFrame(); });

    // Only showing changes visibility here; a closing panel must stay visible until slideEnded().
    if (show && ! isVisible())
        setVisible (true);
}

void OlvexSidePanel::slideFrame()
{
    const auto elapsed = olvex::Clock::get().nowMs() - slide->startMs;
    if (elapsed >= slideDurationMs)
    {
        setBounds (slide->to);
        setAlpha (1.0f);
        // The slide is cleared before the callback runs, so isSliding() is already false there and
        // a new slide started by the callback is not wiped out.
        slide.reset();
        slideEnded();
        return;
    }

    const auto p = easedProgress ((double) elapsed / slideDurationMs);
    const auto& from = slide->from;
    const auto& to = slide->to;
    // Each edge is interpolated on its own, so a change of width is animated too. Halfway in time,
    // an edge going from 800 to 500 stands at 600.
    const auto at = [p] (int a, int b) { return juce::roundToInt (a + (b - a) * p); };
    setBounds (juce::Rectangle<int>::leftTopRightBottom (at (from.getX(), to.getX()), at (from.getY(), to.getY()),
                                                         at (from.getRight(), to.getRight()),
                                                         at (from.getBottom(), to.getBottom())));
    // The last frame falls exactly on the end of the slide.
    slide->nextFrame = olvex::Clock::get().callAfter ((int) juce::jmin<juce::int64> (frameMs, slideDurationMs - elapsed),
                                                      [this] { slideFrame(); });
}

void OlvexSidePanel::slideEnded()
{
    if (onPanelShowHide)
        onPanelShowHide (panelShowing);
    // The flag is read again after the callback, so a callback that reopens a closing panel keeps
    // it visible.
    if (isVisible() && ! panelShowing)
        setVisible (false);
}

void OlvexSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The panel's bounds are relative to the parent, so a parent that merely moves needs no
    // update.
    if (&component != parent || ! wasResized)
        return;

    // A slide under way would carry on towards the old size; the panel goes straight to its place.
    const bool wasSliding = slide != nullptr;
    slide.reset();
    setBounds (targetBounds (panelShowing));
    // The interrupted slide still has to be finished: otherwise a closing panel would stay visible
    // outside the edge and its end would go unreported.
    if (wasSliding)
        slideEnded();
}

void OlvexSidePanel::parentHierarchyChanged()
{
    auto* newParent = getParentComponent();
    // This is also called when a more distant ancestor changes; comparing with the known parent
    // avoids registering again.
    if (newParent == nullptr || newParent == parent)
        return;

    if (parent != nullptr)
        parent->removeComponentListener (this);
    parent = newParent;
    parent->addComponentListener (this);
}

// Strips are cut off in order: shadow, title row, dismiss slot, and the rest is content. For a
// right-hand panel of 300x600 with a 15-pixel shadow, the button spans x 25 to 45, the title 85 to
// 300, and the content is 285x560 at (15, 40).
void OlvexSidePanel::resized()
{
    auto bounds = getLocalBounds();
    const auto shadow = juce::jmin (bounds.getWidth(), shadowWidth);
    shadowArea = panelOnLeft ? bounds.removeFromRight (shadow) : bounds.removeFromLeft (shadow);

    auto titleRow = bounds.removeFromTop (juce::jmin (bounds.getHeight(), titleBarHeight));
    auto dismissSlot = panelOnLeft ? titleRow.removeFromRight (juce::jmin (titleRow.getWidth(), 30))
                                   : titleRow.removeFromLeft (juce::jmin (titleRow.getWidth(), 30));
    // The 10 pixels towards the shadow stay free, leaving a 20-pixel button.
    const auto dismissBounds = panelOnLeft ? dismissSlot.withTrimmedRight (10) : dismissSlot.withTrimmedLeft (10);

    if (titleBarComponent == nullptr)
    {
        dismissButton.setBounds (dismissBounds);
        titleLabel.setBounds (panelOnLeft ? titleRow.withTrimmedRight (40) : titleRow.withTrimmedLeft (40));
    }
    else if (showDismissButton)
    {
        dismissButton.setBounds (dismissBounds);
        titleBarComponent->setBounds (titleRow);
    }
    else
    {
        // Without a button its slot is given back, so the custom component fills the whole row.
        titleBarComponent->setBounds (titleRow.getUnion (dismissSlot));
    }

    if (contentComponent != nullptr)
        contentComponent->setBounds (bounds);
}

void OlvexSidePanel::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::SidePanel::backgroundColour);
    const auto shadowColour = findColour (juce::SidePanel::shadowBaseColour);

    if (! shadowArea.isEmpty())
    {
        // The gradient is strongest where the shadow touches the panel body and fades to nothing
        // at the outer edge, so the two ends swap with the side.
        const auto inner = panelOnLeft ? shadowArea.getX() : shadowArea.getRight();
        const auto outer = panelOnLeft ? shadowArea.getRight() : shadowArea.getX();
        g.setGradientFill ({ shadowColour.withAlpha (0.7f), (float) inner, 0.0f,
                             shadowColour.withAlpha (0.0f), (float) outer, 0.0f, false });
        g.fillRect (shadowArea);
    }

    g.setColour (background);
    auto body = getLocalBounds();
    if (panelOnLeft)
        body.removeFromRight (shadowArea.getWidth());
    else
        body.removeFromLeft (shadowArea.getWidth());
    g.fillRect (body);
}

void OlvexSidePanel::moved()
{
    if (onPanelMove)
        onPanelMove();
}

std::unique_ptr<juce::AccessibilityHandler> OlvexSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void OlvexSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    // A drag takes hold only once it has started outside an open panel and crossed into it; drags
    // begun inside are left to the content.
    if (! slideDragActive && panelShowing)
    {
        const auto downAt = getLocalPoint (e.eventComponent, e.getMouseDownPosition());
        const auto now = getLocalPoint (e.eventComponent, e.getPosition());
        if (! getLocalBounds().contains (downAt) && getLocalBounds().contains (now))
        {
            dragStartBounds = getBounds();
            slideDragActive = true;
        }
    }

    if (! slideDragActive)
        return;

    // The position must be in the same space as getBounds(): the parent's coordinates, or the
    // screen's when there is no parent.
    const auto x = parent != nullptr ? parent->getLocalPoint (e.eventComponent, e.getPosition()).x
                                     : e.eventComponent->localPointToGlobal (e.getPosition()).x;
    if (panelOnLeft)
    {
        dragAmount = dragStartBounds.getRight() - x;
        setTopLeftPosition (dragStartBounds.getX() - juce::jmax (dragAmount, 0), getY());
    }
    else
    {
        // The edge follows the pointer: with the panel at x 500 and the pointer at 560, the amount
        // is 60 and the panel moves to 560. A negative amount is clamped for the position, so the
        // panel cannot be pulled past its open place.
        dragAmount = x - dragStartBounds.getX();
        setTopLeftPosition (dragStartBounds.getX() + juce::jmax (dragAmount, 0), getY());
    }
}

void OlvexSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (! slideDragActive)
        return;
    // For a width of 300, releasing at 149 reopens the panel and at 150 closes it; a negative
    // amount also reopens it.
    showOrHide (dragAmount < panelWidth / 2);
    dragAmount = 0;
    slideDragActive = false;
}
