/*
 * Formats printf-style messages and sends them to the system log or stderr, or drops them, as the
 * mode says.
 */
#include <aspl/Tracer.hpp>

#include <os/log.h>

#include <cstdarg>
#include <cstdio>

namespace aspl
{

Tracer::Tracer (Mode mode) : mode_ (mode)
{
}

void Tracer::Message (const char* format, ...)
{
    if (mode_ == Mode::Noop)
        return;
    // Longer text is cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    if (mode_ == Mode::Syslog)
        os_log (OS_LOG_DEFAULT, "[aspl] %{public}s", text);
    else
        std::fprintf (stderr, "[aspl] %s\n", text);
}

} // namespace aspl
