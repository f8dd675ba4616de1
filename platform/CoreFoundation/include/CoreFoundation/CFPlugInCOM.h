// The COM-style interface conventions of CFPlugIn factories (used by audio-server plug-ins).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// Supplies the result codes, their test macros and the leading function-table slots that COM-style
// interfaces share, so a caller can query an interface and count references without knowing its
// concrete type.
typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;
// The 16 UUID bytes themselves, passed by value despite the name.
typedef CFUUIDBytes REFIID;

// The sign bit decides: 0x80000004 as a signed 32-bit value is negative and fails, while S_FALSE
// (1) still succeeds.
#define SUCCEEDED(Status) ((HRESULT) (Status) >= 0)
#define FAILED(Status) ((HRESULT) (Status) < 0)

#define S_OK ((HRESULT) 0x00000000L)
#define S_FALSE ((HRESULT) 0x00000001L)
#define E_NOTIMPL ((HRESULT) 0x80000001L)
#define E_OUTOFMEMORY ((HRESULT) 0x80000002L)
#define E_INVALIDARG ((HRESULT) 0x80000003L)
#define E_NOINTERFACE ((HRESULT) 0x80000004L)
#define E_POINTER ((HRESULT) 0x80000005L)
#define E_HANDLE ((HRESULT) 0x80000006L)
#define E_ABORT ((HRESULT) 0x80000007L)
#define E_FAIL ((HRESULT) 0x80000008L)
#define E_ACCESSDENIED ((HRESULT) 0x80000009L)
#define E_UNEXPECTED ((HRESULT) 0x8000FFFFL)

/** 00000000-0000-0000-C000-000000000046 */
#define IUnknownUUID \
    CFUUIDGetConstantUUIDWithBytes (kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, \
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// Member order is binary layout, so an interface table must start with these four slots; the user
// adds the final semicolon.
#define IUNKNOWN_C_GUTS \
    void* _reserved; \
    HRESULT (*QueryInterface) (void* thisPointer, REFIID iid, LPVOID* ppv); \
    ULONG (*AddRef) (void* thisPointer); \
    ULONG (*Release) (void* thisPointer)

typedef struct IUnknownVTbl
{
    IUNKNOWN_C_GUTS;
} IUnknownVTbl;

#ifdef __cplusplus
}
#endif
