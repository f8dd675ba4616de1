// CFNumber (integers and floating point with lossy-conversion reporting) and CFBoolean.

#include "CFInternal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace olvexcf;

// Number objects keep either a 64-bit integer or a double, picked by isFloat, together with the
// canonical type they were created as. Creation widens the caller's value into one of those two
// fields; reading narrows it again through toInteger or toFloat, which write a result even when it
// is inexact and report that in the return value. Booleans are two constant objects. Accessors
// check the type id first and stop through fatal on a mismatch.
constexpr __CFBoolean trueValue { true };
constexpr __CFBoolean falseValue { false };

/** The storage type a creation type stands for on a 64-bit system. */
CFNumberType canonical (CFNumberType t)
{
    switch (t)
    {
        case kCFNumberSInt8Type: case kCFNumberCharType: return kCFNumberSInt8Type;
        case kCFNumberSInt16Type: case kCFNumberShortType: return kCFNumberSInt16Type;
        case kCFNumberSInt32Type: case kCFNumberIntType: return kCFNumberSInt32Type;
        case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType:
        case kCFNumberCFIndexType: case kCFNumberNSIntegerType: return kCFNumberSInt64Type;
        case kCFNumberFloat32Type: case kCFNumberFloatType: return kCFNumberFloat32Type;
        case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType: return kCFNumberFloat64Type;
        // Zero marks a type with no storage form, for which CFNumberCreate returns null before it
        // allocates.
        default: return 0;
    }
}

template <typename Int>
bool toInteger (CFNumberRef n, void* out)
{
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    Int v;
    bool exact;
    if (! n->isFloat)
    {
        v = (Int) n->i;
        exact = n->i >= (int64_t) lo && n->i <= (int64_t) hi;
    }
    else if (std::isnan (n->d))
    {
        v = 0;
        exact = false;
    }
    else
    {
        const double t = std::trunc (n->d);
        // A power of two is exact as a double, while the largest int64_t would round up to 2^63;
        // testing against that with > would let 2^63 reach a cast that is undefined.
        const double limit = std::ldexp (1.0, int (sizeof (Int) * 8 - 1)); // first value above the range
        bool inRange = false;
        if (t < (double) lo) v = lo;
        else if (t >= limit) v = hi;
        else { v = (Int) t; inRange = true; }
        exact = inRange && t == n->d;
    }
    std::memcpy (out, &v, sizeof v);
    return exact;
}

// Finds loss by converting back: 0.5 survives a trip through float, 0.1 does not and gives false.
// NaN differs from itself, hence its separate test.
template <typename Float>
bool toFloat (CFNumberRef n, void* out)
{
    Float v;
    bool exact;
    if (n->isFloat)
    {
        v = (Float) n->d;
        exact = (double) v == n->d || (std::isnan (n->d) && std::isnan ((double) v));
    }
    else
    {
        v = (Float) n->i;
        const long double back = (long double) v;
        exact = back == (long double) n->i;
    }
    std::memcpy (out, &v, sizeof v);
    return exact;
}
} // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = &trueValue;
const CFBooleanRef kCFBooleanFalse = &falseValue;

CFTypeID CFBooleanGetTypeID (void) { return kBooleanType; }

Boolean CFBooleanGetValue (CFBooleanRef b)
{
    if (! isType (b, kBooleanType)) fatal ("not a CFBoolean");
    return b->value;
}

CFTypeID CFNumberGetTypeID (void) { return kNumberType; }

CFNumberRef CFNumberCreate (CFAllocatorRef, CFNumberType type, const void* p)
{
    const auto storage = canonical (type);
    if (storage == 0 || p == nullptr) return nullptr;
    auto* n = track (new __CFNumber());
    n->storage = storage;
    // Switches on the caller's type, not on storage, because the pointer must be read as the type
    // the caller used. The default branch means double, as canonical has already turned away
    // unknown types.
    switch (type)
    {
        case kCFNumberSInt8Type: case kCFNumberCharType: n->i = *(const int8_t*) p; break;
        case kCFNumberSInt16Type: case kCFNumberShortType: n->i = *(const int16_t*) p; break;
        case kCFNumberSInt32Type: case kCFNumberIntType: n->i = *(const int32_t*) p; break;
        case kCFNumberLongType: case kCFNumberCFIndexType: case kCFNumberNSIntegerType: n->i = *(const long*) p; break;
        case kCFNumberSInt64Type: case kCFNumberLongLongType: n->i = *(const int64_t*) p; break;
        case kCFNumberFloat32Type: case kCFNumberFloatType: n->isFloat = true; n->d = *(const float*) p; break;
        default: n->isFloat = true; n->d = *(const double*) p; break;
    }
    return n;
}

CFNumberType CFNumberGetType (CFNumberRef n)
{
    if (! isType (n, kNumberType)) fatal ("not a CFNumber");
    return n->storage;
}

CFIndex CFNumberGetByteSize (CFNumberRef n)
{
    switch (CFNumberGetType (n))
    {
        case kCFNumberSInt8Type: return 1;
        case kCFNumberSInt16Type: return 2;
        case kCFNumberSInt32Type: case kCFNumberFloat32Type: return 4;
        default: return 8;
    }
}

Boolean CFNumberIsFloatType (CFNumberRef n)
{
    if (! isType (n, kNumberType)) fatal ("not a CFNumber");
    return n->isFloat;
}

// A false result can still leave a rounded, clamped or wrapped value in out; an unknown type
// leaves out untouched.
Boolean CFNumberGetValue (CFNumberRef n, CFNumberType type, void* out)
{
    if (! isType (n, kNumberType)) fatal ("not a CFNumber");
    if (out == nullptr) return false;
    switch (type)
    {
        case kCFNumberSInt8Type: case kCFNumberCharType: return toInteger<int8_t> (n, out);
        case kCFNumberSInt16Type: case kCFNumberShortType: return toInteger<int16_t> (n, out);
        case kCFNumberSInt32Type: case kCFNumberIntType: return toInteger<int32_t> (n, out);
        case kCFNumberLongType: case kCFNumberCFIndexType: case kCFNumberNSIntegerType: return toInteger<long> (n, out);
        case kCFNumberSInt64Type: case kCFNumberLongLongType: return toInteger<int64_t> (n, out);
        case kCFNumberFloat32Type: case kCFNumberFloatType: return toFloat<float> (n, out);
        case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType: return toFloat<double> (n, out);
        default: return false;
    }
}

CFComparisonResult CFNumberCompare (CFNumberRef a, CFNumberRef b, void*)
{
    if (! isType (a, kNumberType) || ! isType (b, kNumberType)) fatal ("not a CFNumber");
    if (! a->isFloat && ! b->isFloat)
        return a->i < b->i ? kCFCompareLessThan : a->i > b->i ? kCFCompareGreaterThan : kCFCompareEqualTo;
    // Reached when at least one side is floating point. Two integers are compared above as
    // int64_t, since 2^53 + 1 has no exact double.
    const double x = a->isFloat ? a->d : (double) a->i;
    const double y = b->isFloat ? b->d : (double) b->i;
    return x < y ? kCFCompareLessThan : x > y ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

} // extern "C"
