#pragma once

#include "parameters/HPBigBottomData.h"
#include "parameters/HPInputEQ.h"
#include "parameters/MicBigBottomData.h"
#include "parameters/MicCompressorData.h"
#include "parameters/MicDeesserData.h"
#include "parameters/MicExciterData.h"
#include "parameters/MicExpanderData.h"
#include "parameters/MicInputData.h"
#include "parameters/MicInputEQ.h"
#include "parameters/MicLEDData.h"
#include "parameters/MicNoiseReductionData.h"
#include "parameters/MicSystemData.h"

#include <memory>
#include <vector>

/** Every section record of one model, plus the three set selectors and two guide flags that are
    saved as properties of "micTree" itself. */
struct ParameterDataStruct
{
    ParameterWord eqGuide = 0;
    ParameterWord outputGuide = 1;
    ParameterWord micEQindex = 1;      // active voice-EQ set
    ParameterWord expanderIndex = 0;   // active expander set
    ParameterWord compressorIndex = 0; // active compressor set

    std::shared_ptr<MicSystemData> systemData;
    std::shared_ptr<MicLEDData> ledData;
    std::vector<std::shared_ptr<MicCompressorData>> compressorData;
    std::vector<std::shared_ptr<MicInputEQ>> micInputEQ;
    std::shared_ptr<MicInputData> inputData;
    std::shared_ptr<MicNoiseReductionData> noiseReductionData;
    std::vector<std::shared_ptr<MicExpanderData>> expanderData;
    std::shared_ptr<MicExciterData> exciterData;
    std::shared_ptr<MicBigBottomData> micBigBottomData;
    std::shared_ptr<MicDeesserData> deesserData;
    std::shared_ptr<HPBigBottomData> hpBigBottomData;
    std::shared_ptr<HPInputEQ> hpInputEQ;

    /** The five words in the order they are saved as properties of "micTree". */
    using Field = olvex::WordField<ParameterDataStruct, olvex::NoDefaults>;
    static std::span<const Field> fields();
};
