#pragma once

#include <array>

/** The scale of the EQ plots: the labelled frequencies (with their grid lines) and levels. */
namespace EQConstants
{
constexpr std::array<float, 10> indicatorFrequencies { 30, 50, 100, 250, 500, 1000, 2000, 5000, 10000, 16000 };
constexpr std::array<float, 9> indicatorMagnitudes { -12, -9, -6, -3, 0, 3, 6, 9, 12 };
} // namespace EQConstants
