/*
 * Declares the lighting record, whose words share one type although they hold integers, colours or
 * a float. The kind in the field table says how each is to be read.
 */
#pragma once

#include "parameters/SectionFields.h"

/** Lighting, mirrored into "LEDTree". Colours are 0x00RRGGBB. */
struct MicLEDData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MicLEDDataChanged() = 0;
    };

    MicLEDData (HardwareType type, Listener* owner);

    ParameterWord LEDmode = 0;
    ParameterWord LEDcolour1 = 0;
    ParameterWord LEDcolour2 = 0;
    ParameterWord LEDcolour3 = 0;
    ParameterWord LEDspeed = 0;
    ParameterWord LEDbrightness = 0;
    ParameterWord LEDmeterSource = 0;
    /* The only float here, kept as its bit pattern: the default 4.0f is the word 0x40800000, not
       the integer 4. */
    ParameterWord LEDmeterSens = 0;
    ParameterWord LEDmuteMode = 0;
    ParameterWord LEDmuteColour = 0;
    ParameterWord LEDsuspendMode = 0;
    ParameterWord LEDsuspendBrightness = 0;
    ParameterWord MultiMicIDColour = 0;

    Listener* listener = nullptr;

    using Field = olvex::WordField<MicLEDData>;
    static std::span<const Field> fields();

    static void getTree (juce::ValueTree& micTree, juce::ValueTree& child);
    void saveToTree (juce::ValueTree& micTree) const;
};
