#pragma once

#include <cstdint>

#ifndef OLVEX_USB_VENDOR_ID
 #error "OLVEX_USB_VENDOR_ID comes from the CMake cache variable of the same name"
#endif

/** Identities of the maker on the bus. The vendor id is a build setting (CMake cache variable
    OLVEX_USB_VENDOR_ID), shared with the udev rule generated from the same value. */
namespace olvex::usb
{
constexpr uint16_t makerVendorId = (uint16_t) (OLVEX_USB_VENDOR_ID);

/** Windows-style interface GUID; kept to identify a registered device type, never matched here. */
struct InterfaceGuid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

/** The maker's device-interface classes (settings of this build; only their roles matter). */
constexpr InterfaceGuid mixFamilyInterfaceGuid { 0x6a1d0e52, 0x3f0b, 0x4c7e, { 0x9a, 0x51, 0x0c, 0x3d, 0x77, 0x21, 0x4e, 0x01 } };
constexpr InterfaceGuid studioInterfaceGuid    { 0x6a1d0e52, 0x3f0b, 0x4c7e, { 0x9a, 0x51, 0x0c, 0x3d, 0x77, 0x21, 0x4e, 0x02 } };
constexpr InterfaceGuid micInterfaceGuid       { 0x6a1d0e52, 0x3f0b, 0x4c7e, { 0x9a, 0x51, 0x0c, 0x3d, 0x77, 0x21, 0x4e, 0x03 } };
constexpr InterfaceGuid hidClassGuid           { 0x4D1E55B2, 0xF16F, 0x11CF, { 0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30 } };
constexpr InterfaceGuid zeroGuid {};
} // namespace olvex::usb
