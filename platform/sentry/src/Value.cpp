/*
 * Builds reference-counted, JSON-like values behind opaque handles and turns them into JSON text.
 * A handle holds the address of a heap Value, and zero bits stand for null, so null needs no
 * allocation. Constructors hand a reference to the caller; storing a value in a list or object
 * passes that reference to the container, while the getters lend an element without raising its
 * count. Releasing the last reference to a container releases its children in turn. The message
 * event and breadcrumb builders are made from the same public calls and follow the same ownership
 * rules.
 */
#include "Value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace sentry_standin;

namespace sentry_standin
{

Value* unwrap (sentry_value_t v) { return reinterpret_cast<Value*> ((uintptr_t) v._bits); }

sentry_value_t wrap (Value* v)
{
    sentry_value_t r;
    r._bits = (uint64_t) (uintptr_t) v;
    return r;
}

// Recurses through lists and objects so the result shares no node with the source. The reference
// count is not carried over, since the copy has its own owner. A child that appears twice in the
// source becomes two separate copies.
sentry_value_t deepCopy (sentry_value_t v)
{
    auto* src = unwrap (v);
    if (src == nullptr)
        return wrap (nullptr);

    auto* c = new Value();
    c->type = src->type;
    c->b = src->b;
    c->i = src->i;
    c->d = src->d;
    c->s = src->s;
    for (auto& e : src->list)
        c->list.push_back (deepCopy (e));
    for (auto& [k, e] : src->object)
        c->object.emplace_back (k, deepCopy (e));
    return wrap (c);
}

void appendJsonString (std::string& out, const std::string& s)
{
    out += '"';
    // Iterating as unsigned char matters: where plain char is signed, UTF-8 bytes from 0x80 up
    // would be negative and fall into the control character branch below. As it is, they pass
    // through unchanged.
    for (unsigned char c : s)
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    char buf[8];
                    std::snprintf (buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                }
                else
                {
                    out += (char) c;
                }
        }
    }
    out += '"';
}

// Appends to out rather than returning a string, so nested calls all write into one buffer. Object
// members come out in the order they are stored.
void appendJson (std::string& out, sentry_value_t v)
{
    auto* p = unwrap (v);
    if (p == nullptr)
    {
        out += "null";
        return;
    }

    switch (p->type)
    {
        case SENTRY_VALUE_TYPE_NULL:   out += "null"; break;
        case SENTRY_VALUE_TYPE_BOOL:   out += p->b ? "true" : "false"; break;
        case SENTRY_VALUE_TYPE_INT32:  out += std::to_string (p->i); break;
        case SENTRY_VALUE_TYPE_DOUBLE:
        {
            // JSON has no spelling for NaN or infinity, so both are written as null.
            if (! std::isfinite (p->d)) { out += "null"; break; }
            char buf[40];
            // Seventeen significant digits are enough to read back the same double, at the price
            // of longer text: 0.1 is written as 0.10000000000000001.
            std::snprintf (buf, sizeof buf, "%.17g", p->d);
            out += buf;
            break;
        }
        case SENTRY_VALUE_TYPE_STRING: appendJsonString (out, p->s); break;
        case SENTRY_VALUE_TYPE_LIST:
            out += '[';
            for (size_t n = 0; n < p->list.size(); ++n)
            {
                if (n > 0) out += ',';
                appendJson (out, p->list[n]);
            }
            out += ']';
            break;
        case SENTRY_VALUE_TYPE_OBJECT:
            out += '{';
            for (size_t n = 0; n < p->object.size(); ++n)
            {
                if (n > 0) out += ',';
                appendJsonString (out, p->object[n].first);
                out += ':';
                appendJson (out, p->object[n].second);
            }
            out += '}';
            break;
    }
}

} // namespace sentry_standin

namespace
{
    sentry_value_t make (sentry_value_type_t type)
    {
        auto* v = new Value();
        v->type = type;
        return wrap (v);
    }

    // Wall-clock time since the Unix epoch, with the nanoseconds as the fraction: 10 s and
    // 500000000 ns give 10.5.
    double nowSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_REALTIME, &ts);
        return (double) ts.tv_sec + ts.tv_nsec / 1e9;
    }
}

extern "C" {

sentry_value_t sentry_value_new_null (void) { return wrap (nullptr); }

sentry_value_t sentry_value_new_bool (int value)
{
    auto v = make (SENTRY_VALUE_TYPE_BOOL);
    unwrap (v)->b = value != 0;
    return v;
}

sentry_value_t sentry_value_new_int32 (int32_t value)
{
    auto v = make (SENTRY_VALUE_TYPE_INT32);
    unwrap (v)->i = value;
    return v;
}

sentry_value_t sentry_value_new_double (double value)
{
    auto v = make (SENTRY_VALUE_TYPE_DOUBLE);
    unwrap (v)->d = value;
    return v;
}

// A null pointer gives the null value, not an empty string. Other text is copied, so the caller's
// buffer need not outlive the call.
sentry_value_t sentry_value_new_string (const char* value)
{
    if (value == nullptr)
        return wrap (nullptr);
    auto v = make (SENTRY_VALUE_TYPE_STRING);
    unwrap (v)->s = value;
    return v;
}

sentry_value_t sentry_value_new_list (void)   { return make (SENTRY_VALUE_TYPE_LIST); }
sentry_value_t sentry_value_new_object (void) { return make (SENTRY_VALUE_TYPE_OBJECT); }

void sentry_value_incref (sentry_value_t value)
{
    if (auto* p = unwrap (value))
        p->refs.fetch_add (1);
}

void sentry_value_decref (sentry_value_t value)
{
    auto* p = unwrap (value);
    // fetch_sub returns the count before the subtraction, so only the call that sees 1 goes on to
    // free the node. With two references, the first release sees 2 and returns, and the second
    // sees 1 and deletes.
    if (p == nullptr || p->refs.fetch_sub (1) != 1)
        return;

    // The stored handles do not release anything themselves, so each child's reference has to be
    // dropped before the node is deleted.
    for (auto& e : p->list)
        sentry_value_decref (e);
    for (auto& [k, e] : p->object)
        sentry_value_decref (e);
    delete p;
}

// Takes over the caller's reference to value whether it succeeds or not, so callers can pass a
// newly made value straight in and must not release it afterwards. Returns 0 on success and 1 on
// failure.
int sentry_value_set_by_key (sentry_value_t object, const char* key, sentry_value_t value)
{
    auto* p = unwrap (object);
    if (p == nullptr || p->type != SENTRY_VALUE_TYPE_OBJECT || key == nullptr)
    {
        sentry_value_decref (value);
        return 1;
    }

    // A linear search keeps keys unique: an existing key keeps its position and only its value is
    // replaced, after the old one is released.
    for (auto& [k, e] : p->object)
        if (k == key)
        {
            sentry_value_decref (e);
            e = value;
            return 0;
        }

    p->object.emplace_back (key, value);
    return 0;
}

// Returns 1 both when the arguments are unusable and when the key is absent.
int sentry_value_remove_by_key (sentry_value_t object, const char* key)
{
    auto* p = unwrap (object);
    if (p == nullptr || p->type != SENTRY_VALUE_TYPE_OBJECT || key == nullptr)
        return 1;

    for (auto it = p->object.begin(); it != p->object.end(); ++it)
        if (it->first == key)
        {
            sentry_value_decref (it->second);
            p->object.erase (it);
            return 0;
        }
    return 1;
}

// Consumes the reference to value even on failure, as setting by key does.
int sentry_value_append (sentry_value_t list, sentry_value_t value)
{
    auto* p = unwrap (list);
    if (p == nullptr || p->type != SENTRY_VALUE_TYPE_LIST)
    {
        sentry_value_decref (value);
        return 1;
    }
    p->list.push_back (value);
    return 0;
}

// The result is borrowed: a caller that keeps it beyond the life of its entry in the object must
// take its own reference. A missing key and a stored null look the same here.
sentry_value_t sentry_value_get_by_key (sentry_value_t object, const char* key)
{
    auto* p = unwrap (object);
    if (p != nullptr && p->type == SENTRY_VALUE_TYPE_OBJECT && key != nullptr)
        for (auto& [k, e] : p->object)
            if (k == key)
                return e;
    return wrap (nullptr);
}

sentry_value_t sentry_value_get_by_index (sentry_value_t list, size_t index)
{
    auto* p = unwrap (list);
    if (p != nullptr && p->type == SENTRY_VALUE_TYPE_LIST && index < p->list.size())
        return p->list[index];
    return wrap (nullptr);
}

size_t sentry_value_get_length (sentry_value_t value)
{
    auto* p = unwrap (value);
    if (p == nullptr) return 0;
    if (p->type == SENTRY_VALUE_TYPE_LIST) return p->list.size();
    if (p->type == SENTRY_VALUE_TYPE_OBJECT) return p->object.size();
    // Strings report their length in bytes, so a two-byte UTF-8 character counts as 2.
    if (p->type == SENTRY_VALUE_TYPE_STRING) return p->s.size();
    return 0;
}

sentry_value_type_t sentry_value_get_type (sentry_value_t value)
{
    auto* p = unwrap (value);
    return p == nullptr ? SENTRY_VALUE_TYPE_NULL : p->type;
}

int sentry_value_is_null (sentry_value_t value) { return unwrap (value) == nullptr; }

int sentry_value_is_true (sentry_value_t value)
{
    auto* p = unwrap (value);
    if (p == nullptr) return 0;
    switch (p->type)
    {
        case SENTRY_VALUE_TYPE_BOOL:   return p->b;
        case SENTRY_VALUE_TYPE_INT32:  return p->i != 0;
        case SENTRY_VALUE_TYPE_DOUBLE: return p->d != 0.0;
        case SENTRY_VALUE_TYPE_STRING: return ! p->s.empty();
        case SENTRY_VALUE_TYPE_LIST:   return ! p->list.empty();
        case SENTRY_VALUE_TYPE_OBJECT: return ! p->object.empty();
        default:                       return 0;
    }
}

// Does not convert: a double holding 3.0 yields 0, just as a null or a string does.
int32_t sentry_value_as_int32 (sentry_value_t value)
{
    auto* p = unwrap (value);
    return p != nullptr && p->type == SENTRY_VALUE_TYPE_INT32 ? p->i : 0;
}

double sentry_value_as_double (sentry_value_t value)
{
    auto* p = unwrap (value);
    if (p == nullptr) return NAN;
    if (p->type == SENTRY_VALUE_TYPE_DOUBLE) return p->d;
    // Integers widen to double without loss. Other non-double types give NaN, which keeps them
    // apart from a real 0.
    if (p->type == SENTRY_VALUE_TYPE_INT32) return p->i;
    return NAN;
}

// The pointer refers to the value's own storage, so it is valid only while that value is alive.
// Other types still give a non-null pointer.
const char* sentry_value_as_string (sentry_value_t value)
{
    auto* p = unwrap (value);
    return p != nullptr && p->type == SENTRY_VALUE_TYPE_STRING ? p->s.c_str() : "";
}

sentry_value_t sentry_value_new_message_event (sentry_level_t level, const char* logger, const char* text)
{
    static const char* names[] = { "debug", "info", "warning", "error", "fatal" };
    auto event = sentry_value_new_object();
    // The shift by one turns a level of -1 into index 0. Levels outside the range use index 1,
    // "info", which keeps the lookup inside the five names.
    const int index = level < SENTRY_LEVEL_DEBUG || level > SENTRY_LEVEL_FATAL ? 1 : (int) level + 1;
    sentry_value_set_by_key (event, "level", sentry_value_new_string (names[index]));
    if (logger != nullptr)
        sentry_value_set_by_key (event, "logger", sentry_value_new_string (logger));
    if (text != nullptr)
    {
        // The text sits one level down: a null logger and the text "hi" at info level give
        // {"level":"info","message":{"formatted":"hi"}}. The event takes over message, so it is
        // not released here.
        auto message = sentry_value_new_object();
        sentry_value_set_by_key (message, "formatted", sentry_value_new_string (text));
        sentry_value_set_by_key (event, "message", message);
    }
    return event;
}

// The timestamp is taken at the moment of this call. Null arguments leave their key out instead of
// storing a null, and the caller owns the returned object.
sentry_value_t sentry_value_new_breadcrumb (const char* type, const char* message)
{
    auto crumb = sentry_value_new_object();
    sentry_value_set_by_key (crumb, "timestamp", sentry_value_new_double (nowSeconds()));
    if (type != nullptr)
        sentry_value_set_by_key (crumb, "type", sentry_value_new_string (type));
    if (message != nullptr)
        sentry_value_set_by_key (crumb, "message", sentry_value_new_string (message));
    return crumb;
}

} // extern "C"
