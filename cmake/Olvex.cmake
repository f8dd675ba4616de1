# Project-wide build settings and helpers.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Unity builds: each target's sources compiled in batches, one unit a batch, so a cold build parses
# the framework's headers once a batch rather than once a file. For cold builds (CI); developers keep
# one unit a file, which a one-file change rebuilds alone.
option(OLVEX_UNITY_BUILD "Compile each target's sources in batches (cold builds)" OFF)
set(OLVEX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unit of a unity build")
if(OLVEX_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${OLVEX_UNITY_BATCH_SIZE})
endif()

option(OLVEX_BUILD_TESTS "Build the simulators and test suites" ON)

# Sanitized builds (scripts/sanitize.sh): "address" (with undefined behaviour) or "thread".
set(OLVEX_SANITIZE "" CACHE STRING "Build everything under a sanitizer: address or thread")
if(OLVEX_SANITIZE STREQUAL "address")
    set(_olvex_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(OLVEX_SANITIZE STREQUAL "thread")
    set(_olvex_sanitizers -fsanitize=thread)
elseif(NOT OLVEX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OLVEX_SANITIZE is address, thread or empty, not '${OLVEX_SANITIZE}'")
endif()
if(_olvex_sanitizers)
    add_compile_options(${_olvex_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${_olvex_sanitizers})
endif()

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
                  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# mold links the many test executables several times faster than the system linker. Its segments
# start on their own pages: mold 1.10 may otherwise start the read-only-after-relocation range in
# the gap before the writable segment, and the loader then fails to protect it ("cannot apply
# additional memory protection after relocation"), so an executable whose layout fell that way
# does not start at all.
find_program(OLVEX_MOLD mold)
if(OLVEX_MOLD)
    add_link_options(-fuse-ld=mold -Wl,-z,separate-loadable-segments)
endif()

# Debug information: about a hundred executables each link the framework statically, so with full
# debug information a build folder takes 8 GB. "lines" keeps file and line in backtraces and
# debuggers' stacks, and the folder then takes under 3 GB (CI, whose runner's disk is small).
set(OLVEX_DEBUG_INFO full CACHE STRING "Debug information in builds that carry it: full or lines")
set_property(CACHE OLVEX_DEBUG_INFO PROPERTY STRINGS full lines)
if(OLVEX_DEBUG_INFO STREQUAL "lines")
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
    endforeach()
elseif(NOT OLVEX_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "OLVEX_DEBUG_INFO is full or lines, not '${OLVEX_DEBUG_INFO}'")
endif()
# Linked executables keep their debug sections compressed (gdb and the sanitizers read them so):
# a third of the size, for a few seconds of linking.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" OLVEX_LINKER_COMPRESSES_DEBUG)
if(OLVEX_LINKER_COMPRESSES_DEBUG)
    add_link_options(-Wl,--compress-debug-sections=zlib)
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
# The framework's module units are each a unity of their own already.
set_target_properties(olvex_juce PROPERTIES UNITY_BUILD OFF)
foreach(module IN LISTS OLVEX_JUCE_MODULES)
    target_link_libraries(olvex_juce PRIVATE juce::${module})
endforeach()
# The spectrum captures' FFT and windowing. No module asks whether juce_dsp is available, so it
# adds no JUCE_MODULE_AVAILABLE_ definition: every other unit compiles exactly as before.
target_link_libraries(olvex_juce PRIVATE juce::juce_dsp)
# The recommended flags carry the debug definitions, which every unit must agree on.
target_link_libraries(olvex_juce
    PUBLIC juce::juce_recommended_config_flags PkgConfig::JUCE_CODECS PkgConfig::CURL Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(olvex_juce PUBLIC ${OLVEX_JUCE_DEFINITIONS}
    # As PipeWire's flags define it, for every unit: one precompiled header then serves them all.
    _REENTRANT)
get_target_property(_juce_core_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(olvex_juce SYSTEM PUBLIC ${_juce_core_includes})
# JUCE's own sources are not ours to warn about.
target_compile_options(olvex_juce PRIVATE -w)
if(OLVEX_SANITIZE STREQUAL "address")
    # JUCE 7.0.5 copies an empty MemoryBlock (a juce::URL without post data) by memcpy from a null
    # pointer of size 0: only that check, and only in the framework's core unit, stands aside.
    get_target_property(_juce_core_sources juce::juce_core INTERFACE_SOURCES)
    list(FILTER _juce_core_sources INCLUDE REGEX "/juce_core\\.cpp$")
    set_source_files_properties(${_juce_core_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
endif()

# --- Warnings for our own code ----------------------------------------------------------------
# CI builds with OLVEX_WARNINGS_AS_ERRORS=ON (.ci/run), so a warning fails the build there.
option(OLVEX_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" OFF)
add_library(olvex_warnings INTERFACE)
# Four-character codes ('ovmm', 'who?') are how the macOS interfaces name selectors and errors.
target_compile_options(olvex_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-multichar
                       $<$<BOOL:${OLVEX_WARNINGS_AS_ERRORS}>:-Werror>)
# A unity unit includes our .cpp files, so GCC takes them for headers and warns of a class holding a
# type of a file's own anonymous namespace, which is right in a .cpp of its own.
if(OLVEX_UNITY_BUILD)
    target_compile_options(olvex_warnings INTERFACE -Wno-subobject-linkage)
endif()

# --- Precompiled headers ----------------------------------------------------------------------
# The framework's headers (and GoogleTest's in the tests) are most of what a unit of ours compiles.
# With OLVEX_PRECOMPILED_HEADERS they are parsed once per build folder (olvex_precompile_headers).
# A precompiled header is never the same file twice, so ccache cannot share those units between
# build folders: the option is on by default only without ccache; CI, which builds cold, sets it.
if(CCACHE_PROGRAM)
    set(_olvex_pch_default OFF)
else()
    set(_olvex_pch_default ON)
endif()
option(OLVEX_PRECOMPILED_HEADERS "Precompile the framework and test headers" ${_olvex_pch_default})
# GCC 12 reports its known false findings inside std::string's own copies (GCC bugs 105651, 105329)
# in units that take the standard headers from a precompiled header.
if(OLVEX_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(olvex_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                           -Wno-restrict)
endif()

# --- Tests ------------------------------------------------------------------------------------
if(OLVEX_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# A test's time limit: sanitized code runs several times slower (a theme's knob images take minutes
# under ThreadSanitizer).
if(OLVEX_SANITIZE STREQUAL "")
    set(OLVEX_TEST_TIMEOUT 120)
else()
    set(OLVEX_TEST_TIMEOUT 900)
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
    # One private PipeWire session at a time: several daemons' graphs on a small machine starve
    # each other's clients.
    # They also go first (a high cost), so their serial run overlaps the rest of the suite rather than
    # trailing it on one core.
    set(_lock)
    if(name MATCHES "_pipewire$")
        set(_lock RESOURCE_LOCK pipewire COST 1000)
    endif()
    gtest_discover_tests(test_${name}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${OLVEX_TEST_TIMEOUT} LABELS ${name} ${_lock})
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

# --- Precompiled headers ------------------------------------------------------------------------
# Gives every target that compiles against JUCE a precompiled header of the framework's modules;
# test executables get one that adds GoogleTest. Each is built once and reused by every target of
# its kind: GCC accepts a precompiled header only with the same -fPIC or -fPIE, hence one for the
# libraries and one for the executables. Executables of one unit gain nothing and are left alone.
# Call once, after every target exists.
function(olvex_precompile_headers)
    if(NOT OLVEX_PRECOMPILED_HEADERS)
        return()
    endif()
    set(headers)
    foreach(module IN LISTS OLVEX_JUCE_MODULES)
        list(APPEND headers <${module}/${module}.h>)
    endforeach()
    set(empty ${CMAKE_BINARY_DIR}/olvex_pch.cpp)
    if(NOT EXISTS ${empty})
        file(WRITE ${empty} "// Only the precompiled header is built from here.\n")
    endif()

    add_library(olvex_pch_library OBJECT ${empty})
    target_link_libraries(olvex_pch_library PRIVATE olvex_juce olvex_warnings)
    target_precompile_headers(olvex_pch_library PRIVATE ${headers})

    add_library(olvex_pch_executable OBJECT ${empty})
    set_target_properties(olvex_pch_executable PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(olvex_pch_executable PRIVATE -fPIE)
    target_link_libraries(olvex_pch_executable PRIVATE olvex_juce GTest::gtest GTest::gmock olvex_warnings)
    target_precompile_headers(olvex_pch_executable PRIVATE ${headers} <gtest/gtest.h> <gmock/gmock.h>)

    _olvex_directories_below(${CMAKE_SOURCE_DIR} directories)
    foreach(directory IN LISTS directories)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(target MATCHES "^olvex_(juce|pch_.*)$" OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
                continue()
            endif()
            _olvex_reaches(${target} olvex_juce uses_juce)
            if(NOT uses_juce)
                continue()
            endif()
            if(type STREQUAL "EXECUTABLE")
                _olvex_reaches(${target} olvex_test_support is_test)
                if(is_test)
                    target_precompile_headers(${target} REUSE_FROM olvex_pch_executable)
                endif()
            elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
                target_precompile_headers(${target} REUSE_FROM olvex_pch_library)
            endif()
        endforeach()
    endforeach()
endfunction()

# Whether `target` compiles with the usage requirements of `wanted`: it links it, or reaches it
# through the public links of what it links.
function(_olvex_reaches target wanted out)
    set(pending ${target})
    set(seen)
    set(first TRUE)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        if(first AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(entries ${current} LINK_LIBRARIES)
        else()
            get_target_property(entries ${current} INTERFACE_LINK_LIBRARIES)
        endif()
        set(first FALSE)
        foreach(entry IN LISTS entries)
            if(entry STREQUAL wanted)
                set(${out} TRUE PARENT_SCOPE)
                return()
            endif()
            # Private links of a static library carry no usage requirements.
            if(entry AND NOT entry MATCHES "^\\$<LINK_ONLY:" AND NOT entry MATCHES "^::@")
                list(APPEND pending ${entry})
            endif()
        endforeach()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# --- Unity builds -------------------------------------------------------------------------------
# Sources that compile alone even in a unity build (cmake/UnityAlone.cmake lists them: a name of
# their own file scope meets a neighbour's, or a test fixture's name does). Call once, after every
# target exists.
function(olvex_unity_exclusions)
    if(NOT OLVEX_UNITY_BUILD)
        return()
    endif()
    include(${CMAKE_SOURCE_DIR}/cmake/UnityAlone.cmake)
    set(alone)
    foreach(path IN LISTS OLVEX_UNITY_ALONE)
        list(APPEND alone ${CMAKE_SOURCE_DIR}/${path})
    endforeach()
    _olvex_directories_below(${CMAKE_SOURCE_DIR} directories)
    foreach(directory IN LISTS directories)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            if(NOT sources)
                continue()
            endif()
            foreach(source IN LISTS sources)
                get_filename_component(full ${source} ABSOLUTE BASE_DIR ${directory})
                if(full IN_LIST alone)
                    set_source_files_properties(${full} DIRECTORY ${directory}
                                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
