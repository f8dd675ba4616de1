#pragma once

#include <JuceHeader.h>
#include "common/Clock.h"

#include <functional>
#include <memory>

/** A panel that slides in from the left or right edge of its parent: a title row (a title and a
    dismiss button, or a component of the caller's), optional content below it and a shadow strip
    along its inner edge. It follows its parent's size, slides in and out in 250 ms on the
    application's clock, and a drag that enters it from outside pushes it shut: released before
    half its width it springs back open, at half or more it closes. Message thread. */
class OlvexSidePanel : public juce::Component,
                       public juce::ComponentListener
{
public:
    /** `content` may be null; the panel deletes it when `ownsContent`. */
    OlvexSidePanel (const juce::String& title, int width, bool positionOnLeft, juce::Component* content = nullptr,
                    bool ownsContent = true);
    ~OlvexSidePanel() override;

    /** Slides the panel in or out (restarting a slide under way); nothing without a parent. */
    void showOrHide (bool show);
    bool isPanelShowing() const { return panelShowing; }
    bool isPanelOnLeft() const { return panelOnLeft; }
    int getPanelWidth() const { return panelWidth; }
    /** The width the panel takes when shown; the main window's layout sizes it to the window. */
    void setPanelWidth (int width) { panelWidth = juce::jmax (0, width); }
    /** True while a slide runs. */
    bool isSliding() const { return slide != nullptr; }

    void setShadowWidth (int width);
    int getShadowWidth() const { return shadowWidth; }
    juce::Rectangle<int> getShadowArea() const { return shadowArea; }

    void setContent (juce::Component* content, bool ownsContent = true);
    juce::Component* getContent() const { return contentComponent.get(); }
    /** Replaces the title label in the title row; the dismiss button stays when `keepDismissButton`. */
    void setTitleBarComponent (juce::Component* titleBar, bool keepDismissButton, bool ownsTitleBar = true);

    juce::Label& getTitleLabel() { return titleLabel; }
    juce::ShapeButton& getDismissButton() { return dismissButton; }

    /** Called from moved(), also while the panel slides. */
    std::function<void()> onPanelMove;
    /** Called when a slide has ended, with whether the panel is shown. */
    std::function<void (bool)> onPanelShowHide;

    static constexpr int slideDurationMs = 250;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    struct Slide
    {
        juce::Rectangle<int> from, to;
        juce::int64 startMs;
        std::unique_ptr<olvex::ScheduledCall> nextFrame;
    };

    juce::Rectangle<int> targetBounds (bool shown) const;
    void slideFrame();
    void slideEnded();

    juce::Component::SafePointer<juce::Component> parent;   // a parent may be deleted before its panel
    juce::OptionalScopedPointer<juce::Component> contentComponent;
    juce::OptionalScopedPointer<juce::Component> titleBarComponent;
    juce::Label titleLabel { "titleLabel" };
    juce::ShapeButton dismissButton { "dismissButton", juce::Colours::lightgrey, juce::Colours::lightgrey, juce::Colours::white };
    juce::Rectangle<int> shadowArea;
    const bool panelOnLeft;
    bool panelShowing = false;
    int panelWidth;
    int shadowWidth = 15;
    const int titleBarHeight = 40;
    juce::Rectangle<int> dragStartBounds;
    bool slideDragActive = false;
    int dragAmount = 0;
    bool showDismissButton = true;
    std::unique_ptr<Slide> slide;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexSidePanel)
};
