#pragma once

#include "ui/OlvexPot.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The two knobs that scale the hearing-compensation bands of the low zone (band 0) and the
    high zone (band 1). The editor decides when a knob is usable and what it does; the panel
    shows the knobs in one of two presentations and reports the user's turns. Message thread. */
class HeadsetHeadphonePersonalizationPanel : public juce::Component, public OlvexPot::Listener
{
public:
    /** The zone: 0 low, 1 high. */
    enum Band : int
    {
        lowZone = 0,
        highZone = 1
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void personalizationKnobChanged (Band band, float value) = 0;
    };

    HeadsetHeadphonePersonalizationPanel (CustomLookAndFeel* lookAndFeel, Listener* listener);
    ~HeadsetHeadphonePersonalizationPanel() override;

    /** Enables the zone's knob over 0 to 1.5 x max (zoneMaximum, 0.5) with "Off" and "Max" at its
        ends, its value clamped in silently and always shown. Other bands are ignored. */
    void setSingleKnobPersonalizationMode (Band band, float zoneMaximum);
    /** Disables the zone's knob at 0 with its plain value text, shown only while hovered; the
        range stays. Other bands are ignored. */
    void setSingleKnobDisabled (Band band);
    /** Off: no caption and no frame. */
    void setFramed (bool shouldBeFramed);
    bool isFramed() const { return framed; }

    void olvexPotValueChanged (OlvexPot* knob) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getCaption() { return *caption; }
    juce::Label& getLowZoneCaption() { return *lowZoneCaption; }
    juce::Label& getHighZoneCaption() { return *highZoneCaption; }

    std::unique_ptr<OlvexPot> lowZoneKnob, highZoneKnob;

private:
    OlvexPot* knobOf (Band band) const;

    CustomLookAndFeel* lookAndFeel;
    Listener* listener;
    bool framed = true;
    std::unique_ptr<juce::Label> caption;
    std::unique_ptr<juce::Label> lowZoneCaption, highZoneCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonePersonalizationPanel)
};
