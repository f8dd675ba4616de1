// The unified log for this platform: os_log and its levels write one line per message to standard
// error (tests capture them, <os/log_capture.h>). The format is printf's with the log's additions:
// "%{public}s"-style privacy annotations are accepted and ignored, "%@" prints a CF object.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct os_log_s* os_log_t;
typedef uint8_t os_log_type_t;

#define OS_LOG_TYPE_DEFAULT ((os_log_type_t) 0x00)
#define OS_LOG_TYPE_INFO ((os_log_type_t) 0x01)
#define OS_LOG_TYPE_DEBUG ((os_log_type_t) 0x02)
#define OS_LOG_TYPE_ERROR ((os_log_type_t) 0x10)
#define OS_LOG_TYPE_FAULT ((os_log_type_t) 0x11)

extern struct os_log_s _os_log_default;
#define OS_LOG_DEFAULT (&_os_log_default)

/** A log for one subsystem and category; lives for the whole process (same names, same log). */
os_log_t os_log_create (const char* subsystem, const char* category);
bool os_log_type_enabled (os_log_t log, os_log_type_t type);

void _os_log_impl_olvex (os_log_t log, os_log_type_t type, const char* format, ...);

#define os_log_with_type(log, type, format, ...) _os_log_impl_olvex (log, type, format __VA_OPT__(, ) __VA_ARGS__)
#define os_log(log, format, ...) os_log_with_type (log, OS_LOG_TYPE_DEFAULT, format __VA_OPT__(, ) __VA_ARGS__)
#define os_log_info(log, format, ...) os_log_with_type (log, OS_LOG_TYPE_INFO, format __VA_OPT__(, ) __VA_ARGS__)
#define os_log_debug(log, format, ...) os_log_with_type (log, OS_LOG_TYPE_DEBUG, format __VA_OPT__(, ) __VA_ARGS__)
#define os_log_error(log, format, ...) os_log_with_type (log, OS_LOG_TYPE_ERROR, format __VA_OPT__(, ) __VA_ARGS__)
#define os_log_fault(log, format, ...) os_log_with_type (log, OS_LOG_TYPE_FAULT, format __VA_OPT__(, ) __VA_ARGS__)

#ifdef __cplusplus
}
#endif
