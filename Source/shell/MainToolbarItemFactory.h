#pragma once

#include <JuceHeader.h>
#include "shell/ShellGlyphs.h"

#include <array>

class CustomLookAndFeel;
class CustomToolbarDrawableButton;

/** The items of the main window's top toolbar: "Need Help?", the website and community buttons,
    a separator and the profiles button at the right end. The factory also opens the two web
    addresses when their buttons are clicked. */
class MainToolbarItemFactory : public juce::ToolbarItemFactory,
                               public juce::Button::Listener
{
public:
    enum ItemIds
    {
        websiteButton = 1,
        communityButton = 2,
        profilesButton = 3,
        settingsButton = 4,
        helpLabel = 5,
        titleLabel = 6
    };

    /** Six state colours of an image button: normal, over, down, then the same while on. */
    using StateColours = std::array<juce::uint32, 6>;

    explicit MainToolbarItemFactory (CustomLookAndFeel* lookAndFeel);
    ~MainToolbarItemFactory() override;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    /** The item of that id; null for any other id. */
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** One image button: the white glyph recoloured per state. */
    CustomToolbarDrawableButton* createButtonFromSVGData (int itemId, const juce::String& name, olvex::ShellGlyph glyph,
                                                          const StateColours& colours, int inset, bool toggles);

    /** 1 opens the website, 2 the community page; other buttons are handled elsewhere. */
    void buttonClicked (juce::Button*) override;

    /** A text item whose font follows the toolbar's height. */
    class CustomLabelToolbarItemComponent : public juce::ToolbarItemComponent
    {
    public:
        CustomLabelToolbarItemComponent (int itemId, CustomLookAndFeel* lookAndFeel, const juce::String& name,
                                         const juce::String& text, juce::Justification justification);
        ~CustomLabelToolbarItemComponent() override;

        juce::Label& getLabel() { return label; }

        /** Ten times the toolbar's depth preferred, 50 to 400, in either orientation. */
        bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize,
                                  int& maxSize) override;
        void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
        void contentAreaChanged (const juce::Rectangle<int>& newBounds) override;

    private:
        CustomLookAndFeel* const lookAndFeel;
        const int contentInset = 2;
        juce::Label label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLabelToolbarItemComponent)
    };

private:
    CustomLookAndFeel* const toolbarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbarItemFactory)
};
