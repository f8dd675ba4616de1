// The audio data types under their own framework name, as the audio-unit headers include them.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>
