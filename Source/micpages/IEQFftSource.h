#pragma once

/** A live magnitude spectrum of the microphone for the EQ plots. The caller allocates
    getMaxFFTSize() floats once and calls getFFT only while the source is active; bin k lies at
    k * getSampleRate() / getFFTSize() Hz. Message thread; an implementation fills the spectrum
    on its own capture thread and hands out a copy. The defaults are a source that never runs. */
class IEQFftSource
{
public:
    virtual ~IEQFftSource() = default;

    /** The current spectrum in dB, into out (getMaxFFTSize() floats). */
    virtual void getFFT (float* /*out*/) {}
    /** The number of spectrum values to use. */
    virtual int getFFTSize() { return 0; }
    /** The size of the buffer a caller supplies. */
    virtual int getMaxFFTSize() { return 0; }
    virtual float getSampleRate() { return 0.0f; }
    virtual bool isFFTSourceActive() { return false; }
    /** Starts analysing the microphone (the page became visible). */
    virtual void attachMicCapture() {}
    /** Stops analysing (the page was hidden); whether the source was active. */
    virtual bool detachMicCapture() { return false; }
};
