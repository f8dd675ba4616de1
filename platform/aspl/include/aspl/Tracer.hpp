// Where the framework reports what it does (objects created, clients, IO start and stop, property
// writes). Never called on IO threads.
#pragma once

namespace aspl
{

class Tracer
{
public:
    enum class Mode
    {
        Noop,   // says nothing
        Syslog, // the system log (os_log, default log)
        Stderr  // standard error
    };

    explicit Tracer (Mode mode = Mode::Syslog);
    virtual ~Tracer() = default;

    Mode GetMode() const { return mode_; }

    /** printf-style; a whole line without a line end. */
    virtual void Message (const char* format, ...) __attribute__ ((format (printf, 2, 3)));

private:
    const Mode mode_;
};

} // namespace aspl
