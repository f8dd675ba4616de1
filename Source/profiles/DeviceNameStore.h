#pragma once

#include "shell/DeviceNameListeners.h"

#include <JuceHeader.h>
#include <vector>

namespace olvex
{

/** What tells the five device families' names apart: their names file, its tags, the name of
    their store tree and the word after the brand in a default name. */
struct DeviceNameFamily
{
    const char* fileName;
    const char* rootTag;
    const char* childTag;
    const char* nameAttribute;
    const char* storeType;
    const char* suffix;            // " Mic": the default name is "OLVEX Mic"
    bool readerSkipsEmptyEntries;  // the start-up read skips a child with an empty serial or name
};

namespace nameFamilies
{
    extern const DeviceNameFamily mic, studio, mix, mixScreen, headset;
}

/** The names a device family's handler remembers: one store property per serial ever named
    (serial to display name), mirrored in the family's names file in Application Support/OLVEX,
    and the naming rule for a serial seen for the first time.

    The names file is outside input: it is read within bounds, and a file that cannot be read
    counts as no names and is kept beside itself ("OlvexMicNames (2).names") before anything
    rewrites it. It is rewritten whole, atomically, whenever a name is stored. An empty
    serial is never stored: it cannot name a property. Message thread. */
class DeviceNameStore
{
public:
    explicit DeviceNameStore (const DeviceNameFamily& family);

    /** Application Support/OLVEX (not created). */
    static juce::File namesFolder();
    juce::File getFile() const;

    /** Fills the store from the names file: every child of the root, whatever its tags, gives
        its "SerialNumber" to name pair (a later entry for a serial wins). A missing or unreadable
        file leaves the store as it is; an unreadable one is copied aside and logged. */
    void loadFromFile();

    /** The stored name for the serial: empty when there is none or it is "undefined"; a stored
        default name numbered 1 ("OLVEX Mic 1") comes back without the number. */
    juce::String storedName (const juce::String& serial) const;

    /** The name of a serial not yet connected: its stored name, else the default name numbered
        by how many connected names carry the brand ("OLVEX Mic", "OLVEX Mic 2", ...). Without
        counting, the plain default name. */
    juce::String nameFor (const juce::String& serial, const SerialNumberToNameMap& connected, bool countBranded = true) const;

    /** Stores the name under the serial and rewrites the names file; nothing for an empty serial. */
    void remember (const juce::String& serial, const juce::String& name);

    /** Names each serial of the list that the map lacks, in list order, puts it into the map and
        stores it (one write per new serial). Names given earlier in the list count for the
        numbering of later ones. */
    void nameNewSerials (SerialNumberToNameMap& connected, const std::vector<juce::String>& serials, bool skipEmptySerial);

    const juce::ValueTree& getTree() const noexcept { return tree; }
    juce::String defaultName() const;

    static const juce::String brand;

private:
    [[nodiscard]] bool write() const;

    const DeviceNameFamily& family;
    juce::ValueTree tree;
};

/** Removes every entry of the map whose serial is in none of the lists (exact comparison). */
void keepOnlyListed (SerialNumberToNameMap& connected, std::initializer_list<const std::vector<juce::String>*> lists);

/** Calls each listener in the order they were added. Listeners live as long as the handler's
    owner: there is no removal and a second add is a second call. */
template <typename Listener>
class NameListenerList
{
public:
    void add (Listener* l) { listeners.push_back (l); }

    template <typename Callback>
    void call (Callback&& callback) const
    {
        for (auto* l : listeners)
            if (l != nullptr)
                callback (*l);
    }

private:
    std::vector<Listener*> listeners;
};

/** The state every name handler of a family with a connected-names map keeps: the store, the
    map and the two listener lists. */
template <typename ListListener, typename RenameListener>
struct FamilyNames
{
    explicit FamilyNames (const DeviceNameFamily& family) : store (family) {}

    /** A rename: the map takes the name (a serial not connected is added until the next list)
        and the store keeps it. */
    void rename (const juce::String& serial, const juce::String& newName)
    {
        connected[serial] = newName;
        store.remember (serial, newName);
    }

    DeviceNameStore store;
    SerialNumberToNameMap connected;
    NameListenerList<ListListener> listListeners;
    NameListenerList<RenameListener> renameListeners;
};

} // namespace olvex
