#pragma once

#include "micpages/NoiseSuppressionUI.h"

namespace olvex::micpages
{
/** Where a device keeps the rows of the noise-suppression panel. */
template <typename Id>
struct NoiseSuppressionRows
{
    Id on, method, amount, sensitivity;
};

/** Method 1 is the adaptive style; 2, and the 0 of a running snapshot, the snapshot style. */
constexpr unsigned noiseMethodAdaptive = 1, noiseMethodSnapshot = 2;

/** The device's sensitivity (-120..-60 dB) on the panel's 0..100 and back. */
inline float sensitivityToSlider (float db)
{
    return (db + 120.0f) * 100.0f / 60.0f;
}
inline float sliderToSensitivity (double value)
{
    return (float) value * 60.0f / 100.0f - 120.0f;
}

/** Sets the panel from the device without notification. */
template <typename Device, typename Id>
void reloadNoiseSuppression (NoiseSuppressionUI& panel, Device& d, const NoiseSuppressionRows<Id>& rows)
{
    panel.setEnabled (d.getParameterU (rows.on) != 0);
    panel.setStyle (d.getParameterU (rows.method) != noiseMethodAdaptive, juce::dontSendNotification);
    panel.amountSlider.setValue (d.getParameterF (rows.amount), juce::dontSendNotification);
    panel.sensitivitySlider.setValue (sensitivityToSlider (d.getParameterF (rows.sensitivity)), juce::dontSendNotification);
}

/** Writes the control the panel reported. */
template <typename Device, typename Id>
void writeNoiseSuppression (NoiseSuppressionUI& panel, Device& d, const NoiseSuppressionRows<Id>& rows,
                            NoiseSuppressionUI::ParameterIds id)
{
    using P = NoiseSuppressionUI::ParameterIds;
    switch (id)
    {
        case P::enable: d.setParameterU (rows.on, panel.enableButton.on ? 1u : 0u); break;
        case P::style: d.setParameterU (rows.method, panel.snapshotStyle ? noiseMethodSnapshot : noiseMethodAdaptive); break;
        case P::amount: d.setParameterF (rows.amount, (float) panel.amountSlider.getValue()); break;
        case P::sensitivity: d.setParameterF (rows.sensitivity, sliderToSensitivity (panel.sensitivitySlider.getValue())); break;
    }
}
} // namespace olvex::micpages
