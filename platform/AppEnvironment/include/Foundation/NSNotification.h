// Foundation's notification centre and the root object, for this platform. Observers are keyed by
// an address (the observing object) and given a handler in place of a selector.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef CFStringRef NSNotificationName;

/** The root class. Key-value observers override observeValueForKeyPath. */
class NSObject
{
public:
    virtual ~NSObject() = default;

    /** -observeValueForKeyPath:ofObject:change:context:. `change` is not provided (NULL). */
    virtual void observeValueForKeyPath (const std::string& keyPath, const void* object, CFDictionaryRef change, void* context) {}
};

struct NSNotification
{
    NSNotificationName name;
    const void* object;
};

/** -[NSNotificationCenter addObserver:selector:name:object:] and friends. Handlers run
    synchronously on the thread that posts, after the centre's lock is released, so a handler may
    add or remove observers. A NULL name or object when observing matches any. */
class NSNotificationCenter
{
public:
    using Handler = std::function<void (const NSNotification&)>;

    NSNotificationCenter() = default;
    virtual ~NSNotificationCenter() = default;
    NSNotificationCenter (const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator= (const NSNotificationCenter&) = delete;

    static NSNotificationCenter& defaultCenter();

    void addObserver (const void* observer, Handler handler, NSNotificationName name, const void* object);
    /** Removes every registration of the observer. */
    void removeObserver (const void* observer);
    /** Removes the observer's registrations for that name (NULL: any) and sender (NULL: any). */
    void removeObserver (const void* observer, NSNotificationName name, const void* object);
    void postNotificationName (NSNotificationName name, const void* object);

    /** Number of registrations for a name (NULL: all). */
    int observerCount (NSNotificationName name = nullptr) const;

protected:
    /** Called after registrations changed, outside the lock. */
    virtual void observersChanged() {}

private:
    struct Registration
    {
        const void* observer;
        std::shared_ptr<Handler> handler;
        std::string name; // empty: any
        const void* object;
    };

    mutable std::mutex lock;
    std::vector<Registration> registrations;
};
