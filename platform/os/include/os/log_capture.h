// For tests: collects os_log and NSLog lines instead of writing them to standard error.
#pragma once

#include <os/log.h>

#include <string>
#include <vector>

namespace olvex::oslog
{

struct Entry
{
    std::string subsystem; // empty for OS_LOG_DEFAULT and NSLog
    std::string category;
    os_log_type_t type;
    bool fromNSLog;
    std::string message;
};

/** While alive, every log line of any thread is kept here and not written out. One at a time. */
class Capture
{
public:
    Capture();
    ~Capture();
    Capture (const Capture&) = delete;
    Capture& operator= (const Capture&) = delete;

    std::vector<Entry> entries() const;
    std::vector<std::string> messages() const;
    /** Whether some message equals text exactly. */
    bool contains (const std::string& text) const;
    void clear();
};

} // namespace olvex::oslog
