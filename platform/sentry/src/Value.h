// Reference-counted values behind sentry_value_t, and their JSON form.
#pragma once

#include <sentry.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sentry_standin
{

struct Value
{
    sentry_value_type_t type = SENTRY_VALUE_TYPE_NULL;
    std::atomic<int> refs { 1 };
    bool b = false;
    int32_t i = 0;
    double d = 0.0;
    std::string s;
    std::vector<sentry_value_t> list;
    std::vector<std::pair<std::string, sentry_value_t>> object;   // insertion order
};

Value* unwrap (sentry_value_t v);
sentry_value_t wrap (Value* v);
sentry_value_t deepCopy (sentry_value_t v);

/** Appends the JSON text of v; strings are escaped so the result holds no raw line break. */
void appendJson (std::string& out, sentry_value_t v);
void appendJsonString (std::string& out, const std::string& s);

} // namespace sentry_standin
