# Stand-in firmware images, compiled in as BinaryData, each ending in the digest of its other
# bytes (Source/common/FirmwareImageTrailer.h). juce_add_binary_data wants its inputs to
# exist when the project is configured, so the small generator is compiled and run then (and
# again whenever it changes). Included from Resources/CMakeLists.txt; appends to
# OLVEX_RESOURCE_FILES.
#   olvex_firmware_image(<file name> <size in bytes>)

set(_olvex_fw_generator ${CMAKE_CURRENT_LIST_DIR}/GenerateFirmwareImage.cpp)
set(_olvex_fw_trailer ${CMAKE_CURRENT_LIST_DIR}/../../Source/common/FirmwareImageTrailer.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_olvex_fw_generator} ${_olvex_fw_trailer})
file(SHA256 ${_olvex_fw_generator} _olvex_fw_generator_hash)
file(SHA256 ${_olvex_fw_trailer} _olvex_fw_trailer_hash)
string(APPEND _olvex_fw_generator_hash ${_olvex_fw_trailer_hash})

function(olvex_firmware_image name size)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/firmware)
    set(output ${dir}/${name})
    set(stamp ${dir}/${name}.stamp)
    set(key "${size} ${_olvex_fw_generator_hash}")
    if(EXISTS ${stamp})
        file(READ ${stamp} previous)
    endif()
    if(NOT EXISTS ${output} OR NOT "${previous}" STREQUAL "${key}")
        file(MAKE_DIRECTORY ${dir})
        try_run(run_result compile_result
            ${dir}/generator-${name}
            ${_olvex_fw_generator}
            COMPILE_OUTPUT_VARIABLE compile_output
            ARGS ${output} ${size} ${name})
        if(NOT compile_result OR NOT run_result EQUAL 0)
            message(FATAL_ERROR "Generating firmware image ${name} failed: ${compile_output}")
        endif()
        file(WRITE ${stamp} "${key}")
    endif()
    set(OLVEX_RESOURCE_FILES ${OLVEX_RESOURCE_FILES} ${output} PARENT_SCOPE)
endfunction()

# Mic firmware (BinaryData::MicFirmware_bin).
olvex_firmware_image(MicFirmware.bin 114388)
# Studio firmware (BinaryData::StudioFirmware_bin).
olvex_firmware_image(StudioFirmware.bin 280644)

# Mix and Mix Screen firmware, one image for both models and both transports
# (BinaryData::MixFirmware_bin).
olvex_firmware_image(MixFirmware.bin 206676)

# The wireless dongle's and headset's firmware, sent over their HID reports
# (BinaryData::DongleFirmware_bin, BinaryData::HeadsetFirmware_bin).
olvex_firmware_image(DongleFirmware.bin 1032672)
olvex_firmware_image(HeadsetFirmware.bin 2426288)

# The Mix family's boot animation, uploaded as it stands (BinaryData::MixBootAnimation_bin).
olvex_firmware_image(MixBootAnimation.bin 1849616)
