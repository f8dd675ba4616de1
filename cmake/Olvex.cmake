# Project-wide build settings and helpers.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option(OLVEX_BUILD_TESTS "Build the simulators and test suites" ON)

# The maker's USB vendor id: a setting of the build, used by the code, the udev rule and the
# simulated devices' tables. OLVEX_USB_VENDOR_HEX and _UPPER hold it as four hexadecimal digits.
set(OLVEX_USB_VENDOR_ID "0x3C4F" CACHE STRING "USB vendor id of the maker's devices")
math(EXPR _olvex_vid "${OLVEX_USB_VENDOR_ID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" _olvex_vid_hex "${_olvex_vid}")
string(LENGTH "${_olvex_vid_hex}" _len)
while(_len LESS 4)
    string(PREPEND _olvex_vid_hex "0")
    string(LENGTH "${_olvex_vid_hex}" _len)
endwhile()
string(TOLOWER "${_olvex_vid_hex}" OLVEX_USB_VENDOR_HEX)
string(TOUPPER "${_olvex_vid_hex}" OLVEX_USB_VENDOR_HEX_UPPER)

# ccache, when installed; several build folders share one cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
                  CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
# Global hotkeys read the session's raw key events (XInput2); their tests type with XTest.
pkg_check_modules(XINPUT2 REQUIRED IMPORTED_TARGET x11 xi)
pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET x11 xtst)
# Debian's JUCE leaves out its bundled codecs; these system libraries take their place.
pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib)

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# --- JUCE, compiled once ------------------------------------------------------------------------
# The module targets are interface libraries that add their sources to whatever links them, so
# only olvex_juce links them; everything else links olvex_juce and sees the same configuration.
set(OLVEX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_cryptography)
set(OLVEX_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_APPLICATION_NAME_STRING="OLVEX App"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
foreach(module IN LISTS OLVEX_JUCE_MODULES)
    list(APPEND OLVEX_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

add_library(olvex_juce STATIC)
foreach(module IN LISTS OLVEX_JUCE_MODULES)
    target_link_libraries(olvex_juce PRIVATE juce::${module})
endforeach()
# The recommended flags carry the debug definitions, which every unit must agree on.
target_link_libraries(olvex_juce
    PUBLIC juce::juce_recommended_config_flags PkgConfig::JUCE_CODECS PkgConfig::CURL Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(olvex_juce PUBLIC ${OLVEX_JUCE_DEFINITIONS})
get_target_property(_juce_core_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(olvex_juce SYSTEM PUBLIC ${_juce_core_includes})
# JUCE's own sources are not ours to warn about.
target_compile_options(olvex_juce PRIVATE -w)

# --- Warnings for our own code ----------------------------------------------------------------
# CI builds with OLVEX_WARNINGS_AS_ERRORS=ON (.ci/run), so a warning fails the build there.
option(OLVEX_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" OFF)
add_library(olvex_warnings INTERFACE)
# Four-character codes ('ovmm', 'who?') are how the macOS interfaces name selectors and errors.
target_compile_options(olvex_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-multichar
                       $<$<BOOL:${OLVEX_WARNINGS_AS_ERRORS}>:-Werror>)

# --- Tests ------------------------------------------------------------------------------------
if(OLVEX_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# Adds <base>/<folder> for each listed folder that has a CMakeLists.txt; the list stays in
# OLVEX_<base>_FOLDERS so the top level can link whatever exists.
function(olvex_add_subdirectories base)
    set(folders)
    foreach(folder IN LISTS ARGN)
        list(APPEND folders ${folder})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${base}/${folder}/CMakeLists.txt)
            add_subdirectory(${base}/${folder})
        endif()
    endforeach()
    string(REPLACE "/" "_" var ${base})
    set(OLVEX_${var}_FOLDERS ${folders} PARENT_SCOPE)
endfunction()

# One test executable per subsystem: test_<name>, with the shared main() of tests/support.
#   olvex_add_test_suite(<name> SOURCES a.cpp ... [LIBS lib ...] [GUI])
function(olvex_add_test_suite name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE olvex_test_support olvex_warnings ${ARG_LIBS})
    gtest_discover_tests(test_${name}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()

# --- Floor order --------------------------------------------------------------------------------
# Fails the configuration when a library links against the floor order:
#   olvex_check_floors(FLOORS <folder>... INDEPENDENT <directory>...)
# FLOORS are the folders of Source/ from the bottom up: olvex_<folder> may link only the libraries
# of the folders before it. Targets defined in or below an INDEPENDENT directory (relative to the
# top of the tree) may link no library of Source/ at all.
function(olvex_check_floors)
    cmake_parse_arguments(ARG "" "" "FLOORS;INDEPENDENT" ${ARGN})
    set(floor 0)
    foreach(folder IN LISTS ARG_FLOORS)
        set(floor_of_olvex_${folder} ${floor})
        math(EXPR floor "${floor} + 1")
    endforeach()
    string(REPLACE ";" " < " order "${ARG_FLOORS}")

    foreach(folder IN LISTS ARG_FLOORS)
        if(NOT TARGET olvex_${folder})
            continue()
        endif()
        _olvex_direct_links(olvex_${folder} links)
        foreach(link IN LISTS links)
            if(DEFINED floor_of_${link} AND floor_of_${link} GREATER floor_of_olvex_${folder})
                message(FATAL_ERROR "olvex_${folder} links ${link}, which sits above it. A library "
                                    "of Source/ links only the libraries below it: ${order}")
            endif()
        endforeach()
    endforeach()

    _olvex_directories_below(${CMAKE_SOURCE_DIR} directories)
    foreach(directory IN LISTS directories)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${directory})
        set(independent)
        foreach(top IN LISTS ARG_INDEPENDENT)
            if(relative STREQUAL top OR relative MATCHES "^${top}/")
                set(independent ${top})
            endif()
        endforeach()
        if(NOT independent)
            continue()
        endif()
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            _olvex_direct_links(${target} links)
            foreach(link IN LISTS links)
                if(DEFINED floor_of_${link})
                    message(FATAL_ERROR "${target} (${relative}/) links ${link}, but ${independent}/ links "
                                        "nothing of Source/")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# The targets a target links directly, without generator-expression wrappers.
function(_olvex_direct_links target out)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(entries ${target} INTERFACE_LINK_LIBRARIES)
    else()
        get_target_property(entries ${target} LINK_LIBRARIES)
    endif()
    set(links)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
        if(entry AND NOT entry MATCHES "^::@")
            list(APPEND links ${entry})
        endif()
    endforeach()
    set(${out} ${links} PARENT_SCOPE)
endfunction()

# Every directory the build has added, from `top` down.
function(_olvex_directories_below top out)
    set(result ${top})
    get_property(children DIRECTORY ${top} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        _olvex_directories_below(${child} below)
        list(APPEND result ${below})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
