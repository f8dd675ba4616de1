/*
 * Looks up and registers knob image caches by full file path. A renderer that gets null from find
 * loads or builds the cache itself and passes it to add. The table keeps weak pointers, so an
 * entry can outlive its cache until find or add drops it.
 */
#include "screen/SharedKnobImageCaches.h"

namespace olvex::screen
{

std::map<juce::String, std::weak_ptr<const KnobImageCache>>& SharedKnobImageCaches::table()
{
    // Built on the first call and shared by the three public functions.
    static std::map<juce::String, std::weak_ptr<const KnobImageCache>> caches;
    return caches;
}

std::shared_ptr<const KnobImageCache> SharedKnobImageCaches::find (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& caches = table();
    const auto it = caches.find (file.getFullPathName());
    if (it == caches.end())
        return nullptr;
    auto cache = it->second.lock();
    if (cache == nullptr)
        caches.erase (it);
    return cache;
}

void SharedKnobImageCaches::add (const juce::File& file, const std::shared_ptr<const KnobImageCache>& cache)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& caches = table();
    // Entries of caches nobody holds any more go as the next one comes.
    for (auto it = caches.begin(); it != caches.end();)
        it = it->second.expired() ? caches.erase (it) : std::next (it);
    // A cache already listed under this path is replaced here, but its holders keep it.
    caches[file.getFullPathName()] = cache;
}

SharedKnobImageCaches::Figures SharedKnobImageCaches::figures()
{
    JUCE_ASSERT_MESSAGE_THREAD
    Figures f;
    for (auto& [path, weak] : table())
        if (const auto cache = weak.lock())
        {
            ++f.caches;
            // With two renderers holding the cache, use_count is 3 here and 2 is added.
            f.holders += cache.use_count() - 1; // not the one taken here
            f.dataBytes += cache->dataSize();
            f.heldBytes += cache->heldSize();
        }
    return f;
}

} // namespace olvex::screen
