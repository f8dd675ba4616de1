/* Crash and event reporting: the part of the sentry-native C API that this application calls,
   with the same names and meanings.

   Differences from the full library (see platform/README.md):
   - crashes are caught in-process (fatal signals) instead of by an external handler program;
     the handler path is accepted and ignored;
   - every event is written as an envelope file under "<database>/envelopes" first and sent
     by a background worker over HTTPS (libcurl) while consent allows; a sent envelope is
     removed, a failed one stays for the next start;
   - the DSN scheme must be https; plain http is accepted only for loopback hosts (tests);
   - session tracking is accepted and not sent. */
#ifndef SENTRY_H_INCLUDED
#define SENTRY_H_INCLUDED

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- values ---------------------------------------------------------------------------- */

/** A reference-counted value: null, bool, int32, double, string, list or object. */
typedef union sentry_value_u
{
    uint64_t _bits;
    double _double;
} sentry_value_t;

typedef enum
{
    SENTRY_VALUE_TYPE_NULL,
    SENTRY_VALUE_TYPE_BOOL,
    SENTRY_VALUE_TYPE_INT32,
    SENTRY_VALUE_TYPE_DOUBLE,
    SENTRY_VALUE_TYPE_STRING,
    SENTRY_VALUE_TYPE_LIST,
    SENTRY_VALUE_TYPE_OBJECT,
} sentry_value_type_t;

sentry_value_t sentry_value_new_null (void);
sentry_value_t sentry_value_new_bool (int value);
sentry_value_t sentry_value_new_int32 (int32_t value);
sentry_value_t sentry_value_new_double (double value);
sentry_value_t sentry_value_new_string (const char* value);   /* UTF-8 */
sentry_value_t sentry_value_new_list (void);
sentry_value_t sentry_value_new_object (void);

void sentry_value_incref (sentry_value_t value);
void sentry_value_decref (sentry_value_t value);

/** Both take over the reference of `value`; 0 on success. */
int sentry_value_set_by_key (sentry_value_t object, const char* key, sentry_value_t value);
int sentry_value_append (sentry_value_t list, sentry_value_t value);
int sentry_value_remove_by_key (sentry_value_t object, const char* key);

/** Borrowed references (null value when absent). */
sentry_value_t sentry_value_get_by_key (sentry_value_t object, const char* key);
sentry_value_t sentry_value_get_by_index (sentry_value_t list, size_t index);
size_t sentry_value_get_length (sentry_value_t value);

sentry_value_type_t sentry_value_get_type (sentry_value_t value);
int sentry_value_is_null (sentry_value_t value);
int sentry_value_is_true (sentry_value_t value);
int32_t sentry_value_as_int32 (sentry_value_t value);
double sentry_value_as_double (sentry_value_t value);
const char* sentry_value_as_string (sentry_value_t value);   /* "" for non-strings */

typedef enum
{
    SENTRY_LEVEL_DEBUG = -1,
    SENTRY_LEVEL_INFO = 0,
    SENTRY_LEVEL_WARNING = 1,
    SENTRY_LEVEL_ERROR = 2,
    SENTRY_LEVEL_FATAL = 3,
} sentry_level_t;

/** An event object with "level", "logger" (when not null) and "message". */
sentry_value_t sentry_value_new_message_event (sentry_level_t level, const char* logger, const char* text);

/** A breadcrumb object with "type" and "message" (each when not null) and a timestamp. */
sentry_value_t sentry_value_new_breadcrumb (const char* type, const char* message);

/* ---- event ids ------------------------------------------------------------------------- */

typedef struct sentry_uuid_s
{
    char bytes[16];
} sentry_uuid_t;

sentry_uuid_t sentry_uuid_nil (void);
int sentry_uuid_is_nil (const sentry_uuid_t* uuid);
/** Writes the 36-character dashed form and a terminating zero. */
void sentry_uuid_as_string (const sentry_uuid_t* uuid, char str[37]);

/* ---- options and life cycle ------------------------------------------------------------ */

typedef struct sentry_options_s sentry_options_t;

sentry_options_t* sentry_options_new (void);
void sentry_options_free (sentry_options_t* options);
void sentry_options_set_dsn (sentry_options_t* options, const char* dsn);
void sentry_options_set_release (sentry_options_t* options, const char* release);
void sentry_options_set_environment (sentry_options_t* options, const char* environment);
void sentry_options_set_auto_session_tracking (sentry_options_t* options, int enabled);
void sentry_options_set_require_user_consent (sentry_options_t* options, int required);
void sentry_options_set_enable_app_hang_tracking (sentry_options_t* options, int enabled);
void sentry_options_set_app_hang_timeout (sentry_options_t* options, uint64_t timeout_ms);
void sentry_options_set_handler_path (sentry_options_t* options, const char* path);
void sentry_options_set_database_path (sentry_options_t* options, const char* path);
void sentry_options_add_attachment (sentry_options_t* options, const char* path);
void sentry_options_set_max_breadcrumbs (sentry_options_t* options, size_t max_breadcrumbs);
void sentry_options_set_shutdown_timeout (sentry_options_t* options, uint64_t timeout_ms);

/** Takes ownership of the options. 0 on success; non-zero when the database folder cannot be
    made or a crash handler cannot be installed. Envelopes left by an earlier run are queued. */
int sentry_init (sentry_options_t* options);

/** Stops sending (waiting at most the shutdown timeout for a send in progress), removes the
    crash handler and clears the scope. 0 on success. */
int sentry_close (void);

/** Waits up to timeout_ms until every queued envelope has been tried. 0 when the queue is
    empty, non-zero on time-out. */
int sentry_flush (uint64_t timeout_ms);

/* ---- consent (kept in "<database>/user-consent", so it survives restarts) --------------- */

typedef enum
{
    SENTRY_USER_CONSENT_UNKNOWN = -1,
    SENTRY_USER_CONSENT_GIVEN = 1,
    SENTRY_USER_CONSENT_REVOKED = 0,
} sentry_user_consent_t;

void sentry_user_consent_give (void);
void sentry_user_consent_revoke (void);
void sentry_user_consent_reset (void);
sentry_user_consent_t sentry_user_consent_get (void);

/* ---- scope ----------------------------------------------------------------------------- */

void sentry_set_tag (const char* key, const char* value);
void sentry_remove_tag (const char* key);
/** Takes over the reference of `user`. */
void sentry_set_user (sentry_value_t user);
void sentry_remove_user (void);
/** Takes over the reference; the newest max-breadcrumbs are kept. */
void sentry_add_breadcrumb (sentry_value_t breadcrumb);

/* ---- events ---------------------------------------------------------------------------- */

/** Adds the scope, writes the event as an envelope file and queues it for sending. Takes over
    the reference. Returns the event id, nil when the library is not initialised. */
sentry_uuid_t sentry_capture_event (sentry_value_t event);

/* ---- app-hang tracking ----------------------------------------------------------------- */

/** The monitored thread is alive; also ends a pause. */
void sentry_app_hang_heartbeat (void);
/** Suspends hang detection until the next heartbeat. */
void sentry_app_hang_pause (void);

/* ---- stand-in only --------------------------------------------------------------------- */

/** 1 while app-hang tracking is paused (for tests of callers). */
int sentry_standin_app_hang_paused (void);

#ifdef __cplusplus
}
#endif

#endif
