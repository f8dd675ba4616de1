/*
 * Tests the Core Foundation functions the program relies on: reference counts, strings, numbers,
 * containers, property lists, URLs, bundles and UUIDs. Each test runs in a fixture that compares
 * the number of live objects before and after, so a missing or surplus release fails the test even
 * when the values were right. Most references are therefore held in a small owner that releases
 * them at the end of the scope, while values obtained through Get functions are borrowed and left
 * alone. Property list tests write XML through one helper and build binary files byte by byte,
 * which allows damaged input.
 */
#include "support/ScratchHome.h"

#include <CoreFoundation/CFPlatformSupport.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

/** Owns one reference; releases it at the end of the test's scope. */
template <typename T>
struct Owned
{
    // Takes over the caller's reference without retaining it, so it should be given the result of
    // a Create or Copy call and not a borrowed one. Null is allowed and is not released.
    explicit Owned (T r = nullptr) : ref (r) {}
    ~Owned()
    {
        if (ref != nullptr) CFRelease (ref);
    }
    // Two copies would release the same reference twice.
    Owned (const Owned&) = delete;
    Owned& operator= (const Owned&) = delete;
    // Lets an owner be passed straight to a CF function. Variadic calls and pointer comparisons
    // use get() instead, as no conversion takes place there by itself.
    operator T() const { return ref; }
    T get() const { return ref; }
    T ref;
};

// The caller owns the new string and has to release it, mostly by way of Owned. The same goes for
// the number helper below.
CFStringRef str (const char* s) { return CFStringCreateWithCString (nullptr, s, kCFStringEncodingUTF8); }

CFNumberRef num (SInt32 v) { return CFNumberCreate (nullptr, kCFNumberSInt32Type, &v); }

// A failed conversion gives a marker text instead of "", because some tests expect an empty string
// as the right result.
std::string utf8 (CFStringRef s)
{
    char buf[1024];
    return CFStringGetCString (s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "<unconvertible>";
}

// The data object lives only for this call. The parsed result belongs to the caller, and so does
// the error that a failed parse stores when a pointer was given.
CFPropertyListRef parse (const std::string& text, CFOptionFlags options = kCFPropertyListImmutable, CFErrorRef* error = nullptr)
{
    Owned<CFDataRef> data (CFDataCreate (nullptr, (const UInt8*) text.data(), (CFIndex) text.size()));
    return CFPropertyListCreateWithData (nullptr, data, options, nullptr, error);
}

// Puts the body inside the usual XML header and plist element, so a test writes just the part it
// is about. The text is not checked, which lets tests pass broken bodies too.
std::string plist (const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// Keeps the count of live objects from before the test and demands the same count afterwards.
// Owners local to the test body are already destroyed when TearDown runs, so what they held is no
// longer counted.
class CoreFoundation : public ::testing::Test
{
protected:
    void SetUp() override { liveAtStart = OlvexCFGetLiveObjectCount(); }
    void TearDown() override
    {
        // One test switches the fast string pointer off. Switching it on here restores the setting
        // even if that test stops early.
        OlvexCFSetCStringPtrAvailable (true);
        EXPECT_EQ (OlvexCFGetLiveObjectCount(), liveAtStart) << "CF objects leaked or over-released";
    }
    CFIndex liveAtStart = 0;
};

TEST_F (CoreFoundation, ContainersRetainWhatTheyHoldAndReleaseItOnRemovalAndReplacement)
{
    // Held without an owner, as its count is followed beyond the life of the containers and it is
    // released by hand at the end.
    auto value = num (7);
    EXPECT_EQ (CFGetRetainCount (value), 1);
    {
        Owned<CFMutableArrayRef> array (CFArrayCreateMutable (nullptr, 0, &kCFTypeArrayCallBacks));
        CFArrayAppendValue (array, value);
        CFArrayAppendValue (array, value);
        // One reference of the creator and two of the array: the same object added twice is
        // retained twice.
        EXPECT_EQ (CFGetRetainCount (value), 3);
        CFArrayRemoveValueAtIndex (array, 0);
        EXPECT_EQ (CFGetRetainCount (value), 2);

        Owned<CFMutableDictionaryRef> dict (
            CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue (dict, CFSTR ("k"), value);
        EXPECT_EQ (CFGetRetainCount (value), 3);
        Owned<CFNumberRef> other (num (8));
        CFDictionarySetValue (dict, CFSTR ("k"), other); // replacing releases the old value
        EXPECT_EQ (CFGetRetainCount (value), 2);

        Owned<CFDictionaryRef> copy (CFDictionaryCreateCopy (nullptr, dict));
        // The creator, the dictionary and its copy each hold one reference. A copy is a new
        // container around the same values, not a copy of them.
        EXPECT_EQ (CFGetRetainCount (other), 3);
    }
    EXPECT_EQ (CFGetRetainCount (value), 1); // the containers released their references
    CFRelease (value);
}

TEST_F (CoreFoundation, ConstantStringsAreSharedAndImmortal)
{
    CFStringRef a = CFSTR ("OlvexMixAndMixScreen_Control_Device_UID");
    // Compares pointers, not text: the same literal written twice gives one object.
    EXPECT_EQ (a, CFSTR ("OlvexMixAndMixScreen_Control_Device_UID"));
    // The test owns no reference to the constant, yet two releases must neither free it nor upset
    // the live count.
    CFRelease (a);
    CFRelease (a);
    EXPECT_EQ (utf8 (a), "OlvexMixAndMixScreen_Control_Device_UID");
    EXPECT_EQ (CFGetTypeID (a), CFStringGetTypeID());
}

TEST_F (CoreFoundation, DictionaryFindsKeysByValueKeepsInsertionOrderAndHonoursAddVersusReplace)
{
    Owned<CFMutableDictionaryRef> dict (
        CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFStringRef> key (str ("com.example.app"));
    Owned<CFNumberRef> three (num (3)), four (num (4)), five (num (5));
    CFDictionarySetValue (dict, key, three);
    CFDictionarySetValue (dict, CFSTR ("b"), four);

    // A different object with the same text. Each use below shows that keys are matched by their
    // value and not by their address.
    Owned<CFStringRef> sameText (str ("com.example.app"));
    // Compares addresses, so the dictionary has to return the very object that was put in.
    EXPECT_EQ (CFDictionaryGetValue (dict, sameText), three.get());
    CFDictionaryAddValue (dict, sameText, five); // key present: no change
    EXPECT_EQ (CFDictionaryGetValue (dict, key), three.get());
    CFDictionaryReplaceValue (dict, CFSTR ("absent"), five); // key absent: no change
    EXPECT_FALSE (CFDictionaryContainsKey (dict, CFSTR ("absent")));

    const void* keys[2];
    // A null pointer in place of the value array means that only the keys are wanted. They come
    // back in the order they were added.
    CFDictionaryGetKeysAndValues (dict, keys, nullptr);
    EXPECT_TRUE (CFEqual (keys[0], key));
    EXPECT_TRUE (CFEqual (keys[1], CFSTR ("b")));

    CFDictionaryRemoveValue (dict, sameText);
    EXPECT_EQ (CFDictionaryGetCount (dict), 1);
    EXPECT_EQ (CFDictionaryGetValue (dict, key), nullptr);
}

TEST_F (CoreFoundation, StringLengthsCountUtf16UnitsAndBoundedCopiesFailWhenTooSmall)
{
    Owned<CFStringRef> s (str ("Caf\xC3\xA9 \xF0\x9F\x8E\xA7")); // "Café 🎧"
    // Three letters, é, the space and two units for the emoji make 3 + 1 + 1 + 2 = 7.
    EXPECT_EQ (CFStringGetLength (s), 7);                       // é is one unit, the emoji two

    const std::string bytes = "Caf\xC3\xA9 \xF0\x9F\x8E\xA7";
    // In UTF-8 the same text takes 3 + 2 + 1 + 4 = 10 bytes, so 11 with the terminator is the
    // smallest buffer that works.
    std::vector<char> exact (bytes.size() + 1);
    EXPECT_TRUE (CFStringGetCString (s, exact.data(), (CFIndex) exact.size(), kCFStringEncodingUTF8));
    EXPECT_EQ (std::string (exact.data()), bytes);

    std::vector<char> tooSmall (bytes.size(), 'x'); // no room for the terminator
    EXPECT_FALSE (CFStringGetCString (s, tooSmall.data(), (CFIndex) tooSmall.size(), kCFStringEncodingUTF8));
    // The buffer was filled with 'x'. A failed copy has to leave an empty string at its start, so
    // a caller who ignores the result does not read old or partial text.
    EXPECT_EQ (tooSmall[0], 0);

    char ascii[64];
    // The text has characters that ASCII lacks, so the copy fails although the buffer is large
    // enough.
    EXPECT_FALSE (CFStringGetCString (s, ascii, sizeof ascii, kCFStringEncodingASCII));
    EXPECT_EQ (CFStringGetCStringPtr (s, kCFStringEncodingASCII), nullptr);
    EXPECT_EQ (CFStringCreateWithCString (nullptr, "\xC3", kCFStringEncodingUTF8), nullptr); // invalid UTF-8

    // Three bytes per UTF-16 unit is the worst case: a unit on its own needs up to three, and a
    // pair needs four for its two units. So 7 units give 21.
    EXPECT_EQ (CFStringGetMaximumSizeForEncoding (7, kCFStringEncodingUTF8), 21);
    // Half of the largest index times three does not fit in CFIndex. The overflow is reported as
    // kCFNotFound instead of a size that has wrapped round.
    EXPECT_EQ (CFStringGetMaximumSizeForEncoding (std::numeric_limits<CFIndex>::max() / 2, kCFStringEncodingUTF8), kCFNotFound);
}

TEST_F (CoreFoundation, BytesDeclaredUtf8MustBeWellFormed)
{
    struct Case { const char* name; std::string bytes; bool valid; };
    // Some valid rows sit right beside an invalid one, such as F4 8F against F4 90 and ED 9F
    // against ED A0, so a limit that is off by one step shows up. The row with a zero byte gives
    // its length, since a plain literal would end at the zero.
    const Case cases[] = {
        { "two-byte", "\xC3\xA9", true },
        { "largest code point", "\xF4\x8F\xBF\xBF", true },
        { "last before the surrogates", "\xED\x9F\xBF", true },
        { "embedded zero", std::string ("a\0b", 3), true },
        { "overlong zero", "\xC0\x80", false },
        { "overlong slash", "\xE0\x80\xAF", false },
        { "overlong four-byte", "\xF0\x8F\xBF\xBF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "above U+10FFFF", "\xF4\x90\x80\x80", false },
        { "lead byte F5", "\xF5\x80\x80\x80", false },
        { "lone continuation", "\x80", false },
        { "cut short", "a\xE2\x82", false },
    };
    for (const auto& c : cases)
    {
        // The length is passed along, so a zero byte counts as content and a sequence cut off at
        // the end can be recognised.
        CFStringRef s = CFStringCreateWithBytes (nullptr, (const UInt8*) c.bytes.data(), (CFIndex) c.bytes.size(), kCFStringEncodingUTF8, false);
        EXPECT_EQ (s != nullptr, c.valid) << c.name;
        if (s != nullptr) CFRelease (s);
    }
}

TEST_F (CoreFoundation, FastStringPointerCanBeWithheldToForceTheBoundedCopyPath)
{
    Owned<CFStringRef> s (str ("mixScreen"));
    ASSERT_NE (CFStringGetCStringPtr (s, kCFStringEncodingUTF8), nullptr);
    EXPECT_STREQ (CFStringGetCStringPtr (s, kCFStringEncodingUTF8), "mixScreen");

    // Callers must be ready for a null pointer here even for plain ASCII text, and fall back to
    // copying into a buffer of their own.
    OlvexCFSetCStringPtrAvailable (false);
    EXPECT_EQ (CFStringGetCStringPtr (s, kCFStringEncodingUTF8), nullptr);
    char buf[16];
    EXPECT_TRUE (CFStringGetCString (s, buf, sizeof buf, kCFStringEncodingUTF8));
    EXPECT_STREQ (buf, "mixScreen");
}

TEST_F (CoreFoundation, StringSearchSplitAndFormat)
{
    Owned<CFStringRef> path (str ("/Applications/Host.app/Contents/Helpers/Helper.app"));
    Owned<CFArrayRef> parts (CFStringCreateArrayBySeparatingStrings (nullptr, path, CFSTR (".app")));
    // The path ends with the separator, so the parts are "/Applications/Host",
    // "/Contents/Helpers/Helper" and an empty one.
    ASSERT_EQ (CFArrayGetCount (parts), 3);
    EXPECT_EQ (utf8 ((CFStringRef) CFArrayGetValueAtIndex (parts, 0)), "/Applications/Host");
    EXPECT_EQ (utf8 ((CFStringRef) CFArrayGetValueAtIndex (parts, 2)), "");

    EXPECT_TRUE (CFStringHasPrefix (path, CFSTR ("/Applications")));
    EXPECT_TRUE (CFStringHasSuffix (path, CFSTR ("Helper.app")));
    const CFRange found = CFStringFind (path, CFSTR ("HOST"), kCFCompareCaseInsensitive);
    // "/Applications/" has 14 characters, so "Host" starts at index 14; the search text differs
    // from it only in case.
    EXPECT_EQ (found.location, 14);
    EXPECT_EQ (CFStringFind (path, CFSTR ("nowhere"), 0).location, kCFNotFound);
    // The first two letters are equal once case is ignored, and c comes before d.
    EXPECT_EQ (CFStringCompare (CFSTR ("abc"), CFSTR ("ABD"), kCFCompareCaseInsensitive), kCFCompareLessThan);

    Owned<CFStringRef> rate (CFStringCreateWithFormat (nullptr, nullptr, CFSTR ("%f"), 96000.0));
    EXPECT_EQ (utf8 (rate), "96000.000000");
    // The {public} note of the logging format is accepted and prints nothing. 2.25 lies halfway
    // between two results and becomes 2.2, padded to a width of five, and %% gives one percent
    // sign.
    Owned<CFStringRef> mixed (CFStringCreateWithFormat (nullptr, nullptr, CFSTR ("%@ %{public}s %i %lld %5.1f%%"), CFSTR ("uid"),
                                                        "name", -3, 1ll << 40, 2.25));
    EXPECT_EQ (utf8 (mixed), "uid name -3 1099511627776   2.2%");
}

// One conversion: a value stored as one type and read as another, whether the read must report an
// exact result, and the value it must deliver in either case.
struct Conversion
{
    CFNumberType from;
    // Held as a double for all source types and turned into the stored type in the loop, so rows
    // must use numbers that a double can hold exactly if they stand for integers.
    double value;
    CFNumberType to;
    bool exact;
    double expected;
};

TEST_F (CoreFoundation, NumberConversionsReportLoss)
{
    // A lossy read still delivers a value. Integers that are too wide keep their low bits (128
    // becomes -128), fractions are cut off (1.5 becomes 1), and a real beyond the range stops at
    // the limit (1e12 becomes 2147483647). 16777217 is 2^24 + 1, the first whole number a Float32
    // cannot hold.
    const Conversion cases[] = {
        { kCFNumberSInt32Type, 127, kCFNumberSInt8Type, true, 127 },
        { kCFNumberSInt32Type, 128, kCFNumberSInt8Type, false, -128 },
        { kCFNumberSInt32Type, -129, kCFNumberSInt8Type, false, 127 },
        { kCFNumberFloat64Type, 96000.0, kCFNumberSInt32Type, true, 96000 },
        { kCFNumberFloat64Type, 1.5, kCFNumberSInt32Type, false, 1 },
        { kCFNumberFloat64Type, 1e12, kCFNumberSInt32Type, false, 2147483647 },
        { kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, false, (double) 0.1f },
        { kCFNumberFloat64Type, 0.5, kCFNumberFloat32Type, true, 0.5 },
        { kCFNumberSInt64Type, 16777217.0, kCFNumberFloat32Type, false, 16777216.0 },
        { kCFNumberSInt32Type, 4, kCFNumberFloat64Type, true, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.value) + " from " + std::to_string (c.from) + " to " + std::to_string (c.to));
        Owned<CFNumberRef> n;
        // CFNumberCreate reads through an untyped pointer, so the variable behind it must have
        // exactly the size and type named by c.from.
        if (c.from == kCFNumberFloat64Type) n.ref = CFNumberCreate (nullptr, c.from, &c.value);
        else
        {
            const int64_t i = (int64_t) c.value;
            if (c.from == kCFNumberSInt32Type)
            {
                const SInt32 v = (SInt32) i;
                n.ref = CFNumberCreate (nullptr, c.from, &v);
            }
            else
                n.ref = CFNumberCreate (nullptr, c.from, &i);
        }
        double got = 0;
        bool exact = false;
        // For the same reason each target type needs a variable of its own. Widening to double
        // afterwards loses nothing for these types.
        switch (c.to)
        {
            case kCFNumberSInt8Type: { SInt8 v; exact = CFNumberGetValue (n, c.to, &v); got = v; break; }
            case kCFNumberSInt32Type: { SInt32 v; exact = CFNumberGetValue (n, c.to, &v); got = v; break; }
            case kCFNumberFloat32Type: { Float32 v; exact = CFNumberGetValue (n, c.to, &v); got = v; break; }
            default: { Float64 v; exact = CFNumberGetValue (n, c.to, &v); got = v; break; }
        }
        EXPECT_EQ (exact, c.exact);
        EXPECT_EQ (got, c.expected);
    }

    SInt64 big = INT64_MAX;
    Owned<CFNumberRef> n (CFNumberCreate (nullptr, kCFNumberLongLongType, &big));
    EXPECT_EQ (CFNumberGetType (n), kCFNumberSInt64Type);
    Float64 asDouble;
    // INT64_MAX is 2^63 - 1. The nearest double is 2^63, so the conversion must report a loss.
    EXPECT_FALSE (CFNumberGetValue (n, kCFNumberFloat64Type, &asDouble));

    double three = 3.0;
    Owned<CFNumberRef> intThree (num (3)), realThree (CFNumberCreate (nullptr, kCFNumberDoubleType, &three));
    // Numbers are equal by value whatever type they are stored in, but a number does not equal a
    // boolean.
    EXPECT_TRUE (CFEqual (intThree, realThree));
    EXPECT_FALSE (CFEqual (intThree, kCFBooleanTrue));
}

TEST_F (CoreFoundation, XmlPropertyListWithNestedDictionariesAndArraysParsesEveryType)
{
    CFErrorRef error = nullptr;
    Owned<CFDictionaryRef> root ((CFDictionaryRef) parse (plist (R"(<dict>
    <!-- a comment -->
    <key>enabled</key><true/>
    <key>in</key>
    <dict><key>name</key><string>Mic &amp; Co &lt;1&gt; &#x263A;</string><key>uid</key><string>uid-in</string></dict>
    <key>links</key>
    <array>
        <dict><key>uid</key><string>l1</string></dict>
        <array><integer>-5</integer><integer>0x10</integer><real>2.5</real></array>
        <data>AAEC/w==</data>
        <string/>
        <false/>
    </array>
    <key>empty</key><dict/>
</dict>)"), kCFPropertyListImmutable, &error));
    // The description is built only when the assertion fails. The temporary owner lives until the
    // whole statement ends, long enough for its text to be copied.
    ASSERT_NE (root.get(), nullptr) << (error != nullptr ? utf8 (Owned<CFStringRef> (CFErrorCopyDescription (error))) : "");
    ASSERT_EQ (CFGetTypeID (root), CFDictionaryGetTypeID());
    // Booleans are shared constants, so comparing the address is enough.
    EXPECT_EQ (CFDictionaryGetValue (root, CFSTR ("enabled")), kCFBooleanTrue);

    // From here on the nested values are borrowed from the root, which has to outlive them.
    auto in = (CFDictionaryRef) CFDictionaryGetValue (root, CFSTR ("in"));
    // The named entities and the hexadecimal character reference are resolved; the latter arrives
    // as three UTF-8 bytes.
    EXPECT_EQ (utf8 ((CFStringRef) CFDictionaryGetValue (in, CFSTR ("name"))), "Mic & Co <1> \xE2\x98\xBA");

    auto links = (CFArrayRef) CFDictionaryGetValue (root, CFSTR ("links"));
    ASSERT_EQ (CFArrayGetCount (links), 5);
    auto numbers = (CFArrayRef) CFArrayGetValueAtIndex (links, 1);
    SInt32 v = 0;
    EXPECT_TRUE (CFNumberGetValue ((CFNumberRef) CFArrayGetValueAtIndex (numbers, 0), kCFNumberSInt32Type, &v));
    EXPECT_EQ (v, -5);
    EXPECT_TRUE (CFNumberGetValue ((CFNumberRef) CFArrayGetValueAtIndex (numbers, 1), kCFNumberSInt32Type, &v));
    // The element held 0x10, so integers may also be written in hexadecimal.
    EXPECT_EQ (v, 16);
    EXPECT_TRUE (CFNumberIsFloatType ((CFNumberRef) CFArrayGetValueAtIndex (numbers, 2)));
    auto data = (CFDataRef) CFArrayGetValueAtIndex (links, 2);
    // Eight base64 characters stand for six bytes, and the two padding signs take away two of
    // them.
    ASSERT_EQ (CFDataGetLength (data), 4);
    EXPECT_EQ (CFDataGetBytePtr (data)[3], 0xFF);
    // An element without content is an empty string and still takes its place in the array.
    EXPECT_EQ (utf8 ((CFStringRef) CFArrayGetValueAtIndex (links, 3)), "");
    EXPECT_EQ (CFDictionaryGetCount ((CFDictionaryRef) CFDictionaryGetValue (root, CFSTR ("empty"))), 0);
}

TEST_F (CoreFoundation, MalformedPropertyListsFailWithAnErrorAndLeakNothing)
{
    // Nests 300 arrays without closing them. The reader has to give up with an error however deep
    // the input goes.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<array>";
    const std::pair<const char*, std::string> cases[] = {
        { "empty file", "" },
        { "not xml", "hello" },
        { "unclosed dict", plist ("<dict><key>a</key><string>x</string>") },
        { "key without value", plist ("<dict><key>a</key></dict>") },
        { "value without key", plist ("<dict><string>x</string></dict>") },
        { "mismatched close", plist ("<array><string>x</array>") },
        { "unknown element", plist ("<dict><key>a</key><blob>1</blob></dict>") },
        { "bad integer", plist ("<integer>12abc</integer>") },
        { "integer out of range", plist ("<integer>99999999999999999999</integer>") },
        { "bad real", plist ("<real>fast</real>") },
        { "bad base64", plist ("<data>!!!!</data>") },
        { "unknown entity", plist ("<string>&nbsp;</string>") },
        { "two top-level values", plist ("<string>a</string><string>b</string>") },
        { "trailing garbage", plist ("<true/>") + "junk" },
        { "nesting too deep", plist (deep) },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        CFErrorRef error = nullptr;
        auto result = parse (text, kCFPropertyListImmutable, &error);
        EXPECT_EQ (result, nullptr);
        // Reached with a value only when the expectation above has failed. Releasing it keeps the
        // leak check from adding a second failure.
        if (result != nullptr) CFRelease (result);
        ASSERT_NE (error, nullptr);
        // The same code is expected for all rows, so callers can treat a damaged list as one case
        // whatever the damage is.
        EXPECT_EQ (CFErrorGetCode (error), kCFPropertyListReadCorruptError);
        CFRelease (error);
    }
}

TEST_F (CoreFoundation, MutabilityOptionsDecideWhatCanBeChanged)
{
    const std::string text = plist ("<dict><key>list</key><array><string>a</string></array></dict>");
    // The casts to mutable types below are valid only because this option makes the containers and
    // the strings inside them changeable. The default in parse is the immutable option.
    Owned<CFMutableDictionaryRef> root ((CFMutableDictionaryRef) parse (text, kCFPropertyListMutableContainersAndLeaves));
    ASSERT_NE (root.get(), nullptr);
    auto list = (CFMutableArrayRef) CFDictionaryGetValue (root, CFSTR ("list"));
    CFArrayAppendValue (list, CFSTR ("b"));
    // Changes the string in place: "a" becomes "a!" without being set in the array again.
    CFStringAppend ((CFMutableStringRef) CFArrayGetValueAtIndex (list, 0), CFSTR ("!"));
    CFDictionarySetValue (root, CFSTR ("added"), kCFBooleanFalse);
    EXPECT_EQ (CFArrayGetCount (list), 2);
    EXPECT_EQ (utf8 ((CFStringRef) CFArrayGetValueAtIndex (list, 0)), "a!");
}

TEST_F (CoreFoundation, BinaryRoundTripMakesAnEqualDeepMutableCopy)
{
    Owned<CFMutableDictionaryRef> activity (
        CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // The test holds its own reference to each part and the containers add theirs, so the owners
    // may release in any order.
    Owned<CFNumberRef> knob (num (3));
    CFDictionarySetValue (activity, CFSTR ("com.example.player"), knob);
    Owned<CFStringRef> unicode (str ("Caf\xC3\xA9"));
    Owned<CFMutableArrayRef> nested (CFArrayCreateMutable (nullptr, 0, &kCFTypeArrayCallBacks));
    // Needs more than 32 bits and is negative, so both the width and the sign have to survive the
    // round trip.
    SInt64 big = -(1ll << 40);
    double real = 0.25;
    Owned<CFNumberRef> bigNumber (CFNumberCreate (nullptr, kCFNumberSInt64Type, &big));
    Owned<CFNumberRef> realNumber (CFNumberCreate (nullptr, kCFNumberFloat64Type, &real));
    const UInt8 bytes[] = { 0, 1, 2, 250 };
    Owned<CFDataRef> data (CFDataCreate (nullptr, bytes, sizeof bytes));
    CFArrayAppendValue (nested, unicode);
    CFArrayAppendValue (nested, bigNumber);
    CFArrayAppendValue (nested, realNumber);
    CFArrayAppendValue (nested, data);
    CFArrayAppendValue (nested, kCFBooleanTrue);
    CFDictionarySetValue (activity, CFSTR ("nested"), nested);
    // One byte can number 256 objects. The 300 entries go past that, which makes the binary writer
    // and reader use wider references.
    for (int i = 0; i < 300; ++i) // enough objects to need two-byte references
    {
        Owned<CFStringRef> key (CFStringCreateWithFormat (nullptr, nullptr, CFSTR ("client.%d"), i));
        Owned<CFNumberRef> value (num (i));
        CFDictionarySetValue (activity, key, value);
    }

    for (auto format : { kCFPropertyListBinaryFormat_v1_0, kCFPropertyListXMLFormat_v1_0 })
    {
        SCOPED_TRACE (format);
        Owned<CFDataRef> encoded (CFPropertyListCreateData (nullptr, activity, format, 0, nullptr));
        ASSERT_NE (encoded.get(), nullptr);
        // Starts at a value that is neither format, so the check below shows that the reader found
        // out the format from the data.
        CFPropertyListFormat seen = 0;
        Owned<CFMutableDictionaryRef> copy ((CFMutableDictionaryRef) CFPropertyListCreateWithData (
            nullptr, encoded, kCFPropertyListMutableContainersAndLeaves, &seen, nullptr));
        ASSERT_NE (copy.get(), nullptr);
        EXPECT_EQ (seen, format);
        // Equal content in a different object. Removing a key from the copy must then leave the
        // original untouched, and the second pass needs that key still in place.
        EXPECT_NE ((CFTypeRef) copy.get(), (CFTypeRef) activity.get());
        EXPECT_TRUE (CFEqual (copy, activity));
        CFDictionaryRemoveValue (copy, CFSTR ("com.example.player")); // a mutable, independent copy
        EXPECT_TRUE (CFDictionaryContainsKey (activity, CFSTR ("com.example.player")));
    }

    Owned<CFPropertyListRef> deep (CFPropertyListCreateDeepCopy (nullptr, activity, kCFPropertyListImmutable));
    EXPECT_TRUE (CFEqual (deep, activity));
}

TEST_F (CoreFoundation, MalformedBinaryPropertyListsAreRejected)
{
    Owned<CFArrayRef> array (CFArrayCreate (nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    // An empty array makes a very small valid file, used as the starting point for two of the
    // damaged ones.
    Owned<CFDataRef> good (CFPropertyListCreateData (nullptr, array, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    std::vector<UInt8> bytes (CFDataGetBytePtr (good), CFDataGetBytePtr (good) + CFDataGetLength (good));

    // bplist00, one array object (0xA1) holding a reference to itself, then offset table and trailer.
    std::vector<UInt8> selfReferencing = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08 };
    // Start of the trailer: six zero bytes, then one byte each for the size of an offset and the
    // size of a reference. The three numbers after it are the object count 1, the top object 0 and
    // the table position 10: eight header bytes plus the two-byte array.
    selfReferencing.insert (selfReferencing.end(), { 0, 0, 0, 0, 0, 0, 1, 1 });
    // Each number is written as eight bytes with the highest first, as the format demands.
    for (uint64_t v : { 1ull, 0ull, 10ull })
        for (int i = 7; i >= 0; --i) selfReferencing.push_back ((UInt8) (v >> (8 * i)));

    auto truncated = bytes;
    // The trailer is found by counting back from the end, so with five bytes missing its fields
    // are read from the wrong places.
    truncated.resize (bytes.size() - 5);
    auto badOffset = bytes;
    // The trailer is 32 bytes long and closes the file, so the byte just before it is the last one
    // of the offset table.
    badOffset[bytes.size() - 32 - 1] = 0xEE; // the only offset points into the trailer

    for (const auto& candidate : { selfReferencing, truncated, badOffset })
    {
        Owned<CFDataRef> data (CFDataCreate (nullptr, candidate.data(), (CFIndex) candidate.size()));
        CFErrorRef error = nullptr;
        // All three must end in an error. A reader that followed the self-reference would not come
        // to an end.
        EXPECT_EQ (CFPropertyListCreateWithData (nullptr, data, 0, nullptr, &error), nullptr);
        ASSERT_NE (error, nullptr);
        CFRelease (error);
    }
}

namespace
{
/** A binary property list of the given objects (encoded bytes each), one-byte references, the
    first object at the top. */
std::vector<UInt8> binaryPlist (const std::vector<std::vector<UInt8>>& objects)
{
    // Joins the header, the objects, the offset table and the trailer into one file. References
    // take one byte, so at most 256 objects can be addressed, and the caller has to number them by
    // their place in the list.
    std::vector<UInt8> out = { 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
    std::vector<uint64_t> offsets;
    for (const auto& o : objects)
    {
        // Offsets count from the start of the file, so the first object is at 8, right after the
        // header.
        offsets.push_back (out.size());
        out.insert (out.end(), o.begin(), o.end());
    }
    const uint64_t table = out.size();
    for (auto o : offsets)
    {
        // Two bytes per offset, the high one first. This is enough while the objects start below
        // 65536.
        out.push_back ((UInt8) (o >> 8));
        out.push_back ((UInt8) o);
    }
    // The last two bytes say that an offset takes two bytes and a reference one; they must agree
    // with what was written above and with the references in the objects.
    out.insert (out.end(), { 0, 0, 0, 0, 0, 0, 2, 1 });
    for (uint64_t v : { (uint64_t) objects.size(), (uint64_t) 0, table })
        for (int i = 7; i >= 0; --i) out.push_back ((UInt8) (v >> (8 * i)));
    return out;
}
} // namespace

TEST_F (CoreFoundation, SharedReferencesCannotExpandWithoutBound)
{
    // Object i is an array holding object i + 1 twice: 24 levels stand for 2^25 objects.
    std::vector<std::vector<UInt8>> doubling;
    for (UInt8 i = 0; i < 24; ++i)
        doubling.push_back ({ 0xA2, (UInt8) (i + 1), (UInt8) (i + 1) });
    // The innermost object, number 24, is a plain true, so the last array points at something that
    // exists.
    doubling.push_back ({ 0x09 });
    const auto bomb = binaryPlist (doubling);
    // The file has 8 + 24 * 3 + 1 + 25 * 2 + 32 = 163 bytes, so its size gives no hint of how much
    // it would unfold to.
    ASSERT_LT (bomb.size(), 200u);
    {
        Owned<CFDataRef> data (CFDataCreate (nullptr, bomb.data(), (CFIndex) bomb.size()));
        CFErrorRef error = nullptr;
        EXPECT_EQ (CFPropertyListCreateWithData (nullptr, data, 0, nullptr, &error), nullptr);
        ASSERT_NE (error, nullptr);
        Owned<CFStringRef> description (CFErrorCopyDescription (error));
        // The text is checked as well, to make sure the limit on objects refused the file and not
        // some mistake in how it was put together.
        EXPECT_NE (utf8 (description).find ("too many objects"), std::string::npos) << utf8 (description);
        CFRelease (error);
    }

    // Sharing as writers do it is fine: one dictionary of ten entries referred to 1000 times.
    std::vector<UInt8> list = { 0xAF, 0x11, 0x03, 0xE8 };
    list.insert (list.end(), 1000, 1);
    // A dictionary of ten entries lists ten key references and then ten value references, here
    // objects 2 to 11 and 12 to 21.
    std::vector<UInt8> dict = { 0xDA };
    for (UInt8 i = 0; i < 20; ++i) dict.push_back ((UInt8) (2 + i));
    std::vector<std::vector<UInt8>> shared = { list, dict };
    // The objects must be added in this order, as their places in the list are their numbers: the
    // array is 0, the dictionary 1, then the one-letter keys a to j, then the integers 0 to 9.
    for (UInt8 i = 0; i < 10; ++i) shared.push_back ({ 0x51, (UInt8) ('a' + i) });
    for (UInt8 i = 0; i < 10; ++i) shared.push_back ({ 0x10, i });
    const auto bytes = binaryPlist (shared);
    Owned<CFDataRef> data (CFDataCreate (nullptr, bytes.data(), (CFIndex) bytes.size()));
    Owned<CFPropertyListRef> parsed (CFPropertyListCreateWithData (nullptr, data, 0, nullptr, nullptr));
    // Unfolded, this is 1000 dictionaries with 20 keys and values each, about 21000 objects. The
    // limit that stops the file above has to let it pass.
    ASSERT_NE (parsed.get(), nullptr);
    ASSERT_EQ (CFArrayGetCount ((CFArrayRef) parsed.get()), 1000);
    EXPECT_EQ (CFDictionaryGetCount ((CFDictionaryRef) CFArrayGetValueAtIndex ((CFArrayRef) parsed.get(), 999)), 10);
}

TEST_F (CoreFoundation, PropertyListFilesAreReadThroughAReadStream)
{
    const auto file = olvex::test::scratchHome().getChildFile ("mic wrappers.plist");
    ASSERT_TRUE (file.replaceWithText (plist ("<array><dict><key>enabled</key><false/></dict></array>")));

    Owned<CFStringRef> path (str (file.getFullPathName().toRawUTF8()));
    // The URL names the path and not the content, so it is used again below after the file has
    // been rewritten.
    Owned<CFURLRef> url (CFURLCreateWithFileSystemPath (nullptr, path, kCFURLPOSIXPathStyle, false));
    Owned<CFReadStreamRef> stream (CFReadStreamCreateWithFile (nullptr, url));
    // The stream has to be opened before the parser reads from it, and the test closes it itself
    // afterwards.
    ASSERT_TRUE (CFReadStreamOpen (stream));
    Owned<CFPropertyListRef> list (CFPropertyListCreateWithStream (nullptr, stream, 0, kCFPropertyListImmutable, nullptr, nullptr));
    CFReadStreamClose (stream);
    ASSERT_NE (list.get(), nullptr);
    EXPECT_EQ (CFGetTypeID (list), CFArrayGetTypeID());

    // A damaged file: cut off in the middle of the array.
    ASSERT_TRUE (file.replaceWithText (plist ("<array><dict><key>enabled</key><false/></dict></array>").substr (0, 200)));
    Owned<CFReadStreamRef> damaged (CFReadStreamCreateWithFile (nullptr, url));
    ASSERT_TRUE (CFReadStreamOpen (damaged));
    CFErrorRef error = nullptr;
    EXPECT_EQ (CFPropertyListCreateWithStream (nullptr, damaged, 0, kCFPropertyListImmutable, nullptr, &error), nullptr);
    ASSERT_NE (error, nullptr);
    Owned<CFStringRef> description (CFErrorCopyDescription (error));
    EXPECT_NE (utf8 (description).find ("Malformed property list"), std::string::npos);
    CFRelease (error);

    // The path goes on below a regular file, so nothing can exist there. Creating the stream is
    // still possible; the failure comes when it is opened.
    Owned<CFURLRef> missingURL (CFURLCreateCopyAppendingPathComponent (nullptr, url, CFSTR ("x"), false));
    Owned<CFReadStreamRef> missing (CFReadStreamCreateWithFile (nullptr, missingURL));
    EXPECT_FALSE (CFReadStreamOpen (missing));
    EXPECT_EQ (CFReadStreamGetStatus (missing), kCFStreamStatusError);
}

TEST_F (CoreFoundation, FileUrlsArePercentEncodedAndDecodeBack)
{
    Owned<CFURLRef> url (CFURLCreateWithFileSystemPath (nullptr, CFSTR ("/tmp/Res ources/VOD Track.icns"), kCFURLPOSIXPathStyle, false));
    // The URL text has each space as %20, while the path and the last component further down come
    // back decoded.
    EXPECT_EQ (utf8 (CFURLGetString (url)), "file:///tmp/Res%20ources/VOD%20Track.icns");
    Owned<CFStringRef> path (CFURLCopyFileSystemPath (url, kCFURLPOSIXPathStyle));
    EXPECT_EQ (utf8 (path), "/tmp/Res ources/VOD Track.icns");
    Owned<CFStringRef> last (CFURLCopyLastPathComponent (url));
    EXPECT_EQ (utf8 (last), "VOD Track.icns");

    // A URL parsed from its own text equals the one made from the path, so the text form can be
    // stored and read back.
    Owned<CFURLRef> parsed (CFURLCreateWithString (nullptr, CFURLGetString (url), nullptr));
    EXPECT_TRUE (CFEqual (parsed, url));
    Owned<CFURLRef> dir (CFURLCreateWithFileSystemPath (nullptr, CFSTR ("/tmp/x/"), kCFURLPOSIXPathStyle, true));
    // A directory URL ends in one slash, also when the path already had one.
    EXPECT_EQ (utf8 (CFURLGetString (dir)), "file:///tmp/x/");
    EXPECT_EQ (CFURLCreateWithString (nullptr, CFSTR ("not a url"), nullptr), nullptr);

    // An encoded NUL would cut the path short wherever it is used: such a URL names no file.
    Owned<CFURLRef> withNul (CFURLCreateWithString (nullptr, CFSTR ("file:///tmp/safe%00/../../etc/passwd"), nullptr));
    // The URL as such is accepted. The refusal comes when it is turned into a path, so callers
    // have to check that result for null.
    ASSERT_NE (withNul.get(), nullptr);
    EXPECT_EQ (CFURLCopyFileSystemPath (withNul, kCFURLPOSIXPathStyle), nullptr);
    UInt8 buffer[256];
    // The variant that fills a buffer must refuse as well, or it would hand out just the part
    // before the zero byte.
    EXPECT_FALSE (CFURLGetFileSystemRepresentation (withNul, true, buffer, sizeof buffer));
}

TEST_F (CoreFoundation, BundlesAreFoundByIdentifierAndResolveResourcesAndInfoKeys)
{
    const auto root = olvex::test::scratchHome().getChildFile ("OlvexTest.driver");
    ASSERT_TRUE (root.getChildFile ("Contents/Resources").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Contents/Info.plist")
                     .replaceWithText (plist ("<dict><key>CFBundleIdentifier</key><string>com.example.test.bundle</string>"
                                              "<key>CFBundleName</key><string>Test Bundle</string></dict>")));
    ASSERT_TRUE (root.getChildFile ("Contents/Resources/VOD Track.icns").replaceWithText ("icon"));

    Owned<CFStringRef> path (str (root.getFullPathName().toRawUTF8()));
    Owned<CFURLRef> url (CFURLCreateWithFileSystemPath (nullptr, path, kCFURLPOSIXPathStyle, true));
    Owned<CFBundleRef> bundle (CFBundleCreate (nullptr, url));
    ASSERT_NE (bundle.get(), nullptr);
    // Creating a bundle again for the same URL gives the same object with a further reference, so
    // each owner still releases its own.
    Owned<CFBundleRef> again (CFBundleCreate (nullptr, url));
    EXPECT_EQ (bundle.get(), again.get());

    // Works while the bundle is open. The result is borrowed, which is why it is not put into an
    // owner.
    EXPECT_EQ (CFBundleGetBundleWithIdentifier (CFSTR ("com.example.test.bundle")), bundle.get());
    EXPECT_EQ (CFBundleGetBundleWithIdentifier (CFSTR ("com.example.unknown")), nullptr);
    EXPECT_EQ (utf8 (CFBundleGetIdentifier (bundle)), "com.example.test.bundle");
    EXPECT_EQ (utf8 ((CFStringRef) CFBundleGetValueForInfoDictionaryKey (bundle, kCFBundleNameKey)), "Test Bundle");
    EXPECT_EQ (CFBundleGetValueForInfoDictionaryKey (bundle, CFSTR ("CFBundleDisplayName")), nullptr);

    // The name and the extension are given apart here. With a null type, as in the calls below,
    // the name has to include the extension.
    Owned<CFURLRef> icon (CFBundleCopyResourceURL (bundle, CFSTR ("VOD Track"), CFSTR ("icns"), nullptr));
    ASSERT_NE (icon.get(), nullptr);
    // The scratch path may itself have spaces, so they are encoded the same way before comparing.
    EXPECT_EQ (utf8 (CFURLGetString (icon)),
               "file://" + root.getFullPathName().replace (" ", "%20").toStdString() + "/Contents/Resources/VOD%20Track.icns");
    EXPECT_EQ (CFBundleCopyResourceURL (bundle, CFSTR ("Missing.icns"), nullptr, nullptr), nullptr);
    // Contents/Info.plist does exist, so the null comes from refusing a name that leads out of the
    // Resources folder.
    EXPECT_EQ (CFBundleCopyResourceURL (bundle, CFSTR ("../Info.plist"), nullptr, nullptr), nullptr);

    // The dictionary for a URL is read afresh; the open bundle keeps what it read.
    ASSERT_TRUE (root.getChildFile ("Contents/Info.plist")
                     .replaceWithText (plist ("<dict><key>CFBundleIdentifier</key><string>com.example.renamed</string></dict>")));
    Owned<CFDictionaryRef> fresh (CFBundleCopyInfoDictionaryForURL (url));
    ASSERT_NE (fresh.get(), nullptr);
    EXPECT_EQ (utf8 ((CFStringRef) CFDictionaryGetValue (fresh, kCFBundleIdentifierKey)), "com.example.renamed");
    // Code that needs the current identifier of a bundle that may have changed on disk has to read
    // the dictionary by URL instead of asking the open bundle.
    EXPECT_EQ (utf8 (CFBundleGetIdentifier (bundle)), "com.example.test.bundle");

    // A folder that is no bundle, and a flat bundle without Contents/.
    Owned<CFURLRef> nowhere (CFURLCreateWithFileSystemPath (nullptr, CFSTR ("/nonexistent/x.bundle"), kCFURLPOSIXPathStyle, true));
    EXPECT_EQ (CFBundleCreate (nullptr, nowhere), nullptr);
    EXPECT_EQ (CFBundleCopyInfoDictionaryForURL (nowhere), nullptr);
    const auto flat = olvex::test::scratchHome().getChildFile ("Flat.bundle");
    ASSERT_TRUE (flat.getChildFile ("Resources").createDirectory());
    ASSERT_TRUE (flat.getChildFile ("Resources/a.plist").replaceWithText ("x"));
    Owned<CFStringRef> flatPath (str (flat.getFullPathName().toRawUTF8()));
    Owned<CFURLRef> flatURL (CFURLCreateWithFileSystemPath (nullptr, flatPath, kCFURLPOSIXPathStyle, true));
    Owned<CFBundleRef> flatBundle (CFBundleCreate (nullptr, flatURL));
    ASSERT_NE (flatBundle.get(), nullptr);
    // No Info.plist was written, so the bundle opens without an identifier; callers must allow for
    // null here.
    EXPECT_EQ (CFBundleGetIdentifier (flatBundle), nullptr);
    // Without a Contents folder, resources are looked up in Resources directly below the bundle.
    Owned<CFURLRef> flatResource (CFBundleCopyResourceURL (flatBundle, CFSTR ("a"), CFSTR ("plist"), nullptr));
    EXPECT_NE (flatResource.get(), nullptr);
}

TEST_F (CoreFoundation, UuidsCompareByValueAndFormatAsText)
{
    CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes (nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9,
                                                         0x18, 0x70, 0x30, 0xDB);
    // The same bytes give the same constant object, so its address can be compared. It is not
    // owned by the test and is not released.
    EXPECT_EQ (constant, CFUUIDGetConstantUUIDWithBytes (nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE,
                                                         0xB9, 0x18, 0x70, 0x30, 0xDB));
    Owned<CFUUIDRef> parsed (CFUUIDCreateFromString (nullptr, CFSTR ("443ABAB8-E7B3-491A-B985-BEB9187030DB")));
    // Parsing makes a new object, which has to be compared with CFEqual and not by address.
    EXPECT_TRUE (CFEqual (constant, parsed));
    Owned<CFUUIDRef> fromBytes (CFUUIDCreateFromUUIDBytes (nullptr, CFUUIDGetUUIDBytes (constant)));
    EXPECT_TRUE (CFEqual (fromBytes, constant));
    Owned<CFStringRef> text (CFUUIDCreateString (nullptr, constant));
    // The text has upper-case digits in groups of 8, 4, 4, 4 and 12, following the order of the
    // bytes.
    EXPECT_EQ (utf8 (text), "443ABAB8-E7B3-491A-B985-BEB9187030DB");
    Owned<CFUUIDRef> a (CFUUIDCreate (nullptr)), b (CFUUIDCreate (nullptr));
    EXPECT_FALSE (CFEqual (a, b));
    EXPECT_FALSE (CFEqual (IUnknownUUID, constant));
}

TEST_F (CoreFoundation, DescriptionsShowNestedContents)
{
    Owned<CFMutableDictionaryRef> routes (
        CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFNumberRef> knob (num (3));
    CFDictionarySetValue (routes, CFSTR ("com.example.chat"), knob);
    // get() is needed because the arguments after the format are variadic, and an owner would not
    // be turned into its reference there.
    Owned<CFStringRef> line (CFStringCreateWithFormat (nullptr, nullptr, CFSTR ("ROUTING %@"), routes.get()));
    // The dictionary is spread over several lines, with four spaces before each entry and a
    // semicolon after it, and no line break at the end.
    EXPECT_EQ (utf8 (line), "ROUTING {\n    com.example.chat = 3;\n}");
}

} // namespace
