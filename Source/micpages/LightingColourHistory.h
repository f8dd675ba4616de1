#pragma once

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>

#include <array>
#include <memory>
#include <vector>

/** The 48-byte record behind the lighting colour history, byte for byte as it lies in
    "OlvexBetaControlAppSettings.bin" in the application-data folder: a version word (4), three
    reserved bytes and a padding byte kept as read, then ten 0xAARRGGBB colour words, entry 0 the
    most recent; all little-endian. */
class LightingSettingsFile
{
public:
    static constexpr size_t recordBytes = 48;
    static constexpr juce::uint32 currentVersion = 4;
    static constexpr int colourCount = 10;
    static constexpr const char* fileName = "OlvexBetaControlAppSettings.bin";

    /** Version 4, reserved bytes 0, 1, 0, padding 0 and the ten default colours. */
    LightingSettingsFile();

    /** Up to 48 bytes laid over a zeroed record (a short record leaves the rest 0); the default
        record when the version word is then not 4. */
    static LightingSettingsFile fromBytes (const void* data, size_t size);

    /** The record in the file, or the default one when the file is missing, a folder or
        unreadable (a FIFO or a device in its place is not waited on). Never writes. damaged, when
        given, tells whether a regular file was there whose record is not whole: another size
        than 48 bytes or another version. */
    static LightingSettingsFile read (const juce::File& file, bool* damaged = nullptr);

    /** Replaces the file whole: written beside it, then moved over it, so an interrupted write
        leaves the old file as it was. */
    juce::Result write (const juce::File& file) const;

    /** The file directly in the user's application-data folder. */
    static juce::File defaultFile();

    juce::uint32 version() const;
    juce::uint32 colourWord (int index) const;
    void setColourWord (int index, juce::uint32 argb);
    const std::array<juce::uint8, recordBytes>& bytes() const { return data; }

private:
    std::array<juce::uint8, recordBytes> data {};
};

/** The ten recently chosen LED colours, shared by every colour picker of the lighting pages and
    kept in the settings record's file. One instance per process, created on first use from the
    file. Message thread only. */
class LightingColourHistory
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void colourHistoryChanged() = 0;
    };

    static LightingColourHistory& getInstance();

    std::vector<juce::Colour> getColours() const;

    /** A colour not yet in the list goes first and the oldest drops; the file is rewritten (a
        damaged one read at the start kept beside it first) and the listeners are told. A colour already anywhere in the list changes nothing. A failed
        write is logged; the list keeps the new colour all the same. */
    void addColour (juce::Colour colour);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    explicit LightingColourHistory (juce::File file);
    static std::unique_ptr<LightingColourHistory>& holder();

    juce::File file;
    bool fileDamaged = false;   // kept aside before the first write replaces it
    LightingSettingsFile record;
    std::vector<juce::Colour> colours;
    olvex::OrderedListenerList<Listener> listeners;

    friend struct LightingColourHistoryTestAccess;
    JUCE_DECLARE_NON_COPYABLE (LightingColourHistory)
};
