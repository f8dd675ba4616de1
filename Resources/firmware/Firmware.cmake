# Stand-in firmware images, compiled in as BinaryData. juce_add_binary_data wants its inputs to
# exist when the project is configured, so the small generator is compiled and run then (and
# again whenever it changes). Included from Resources/CMakeLists.txt; appends to
# OLVEX_RESOURCE_FILES.
#   olvex_firmware_image(<file name> <size in bytes>)

set(_olvex_fw_generator ${CMAKE_CURRENT_LIST_DIR}/GenerateFirmwareImage.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_olvex_fw_generator})
file(SHA256 ${_olvex_fw_generator} _olvex_fw_generator_hash)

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

# The Mix family's boot animation, uploaded as it stands (BinaryData::MixBootAnimation_bin).
olvex_firmware_image(MixBootAnimation.bin 1849616)
