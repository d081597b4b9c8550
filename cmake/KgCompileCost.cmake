# Keeps the build cheap: JUCE's headers (and GoogleTest's) are parsed once per flag set into a
# precompiled header, and our sources compile in batches (unity build), so the headers are not
# parsed again for every source file.

option(KG_PCH "Precompile JUCE's and GoogleTest's headers" ON)
option(KG_UNITY_BUILD "Compile our sources in batches (unity build)" ON)
set(KG_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

# What nearly every source of ours includes; JUCE's OpenGL header stays out (few sources need it).
set(KG_PCH_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <algorithm> <array> <atomic> <cmath> <functional> <limits> <map> <memory> <thread> <vector>)

# JUCE's module sources set their own configuration before including the module headers: they
# neither take a precompiled header nor join a batch.
file(GLOB kg_juce_module_sources ${JUCE_MODULES_DIR}/*/*.cpp)
set_source_files_properties(${kg_juce_module_sources} PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON
    SKIP_UNITY_BUILD_INCLUSION ON)

# kg_unity(<target> [EXCLUDE <regex>...]): batch the target's sources; a source whose path
# matches one of the regexes compiles on its own. Match file names, not folders: sources move
# between subfolders.
function(kg_unity target)
    if(NOT KG_UNITY_BUILD)
        return()
    endif()
    cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${KG_UNITY_BATCH_SIZE})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        # X11's and GLX's headers define macros (None, Bool, Status, ...) that break the
        # sources after them in a batch: a source that includes them compiles on its own.
        if(source MATCHES "\\.(cpp|cc)$" AND EXISTS "${source}")
            file(STRINGS "${source}" x11_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<(X11|GL)/")
            if(x11_includes)
                set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endif()
        foreach(pattern IN LISTS arg_EXCLUDE)
            if(source MATCHES "${pattern}")
                set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()

# kg_pch(<target> [REUSE_FROM <owner>] [HEADERS <header>...]): precompile the common headers for
# a target, or reuse an owner's when both compile with the same flags (GCC checks; a mismatch
# only warns under -Winvalid-pch and falls back to the plain headers).
function(kg_pch target)
    if(NOT KG_PCH)
        return()
    endif()
    cmake_parse_arguments(arg "" "REUSE_FROM" "HEADERS" ${ARGN})
    if(arg_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
        # The owner's compile options come along: a header precompiled with GoogleTest's
        # -DGTEST_HAS_PTHREAD=1 is refused by a program without it (the tools and benchmarks
        # parsed JUCE's headers in full, ten times a build).
        target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${arg_REUSE_FROM},KG_PCH_COMPILE_OPTIONS>)
    else()
        target_precompile_headers(${target} PRIVATE ${KG_PCH_HEADERS} ${arg_HEADERS})
    endif()
endfunction()
