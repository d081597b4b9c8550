# Debian's JUCE, with the patches in cmake/juce-patches applied to a copy of its modules in the
# build folder: the installed files stay as they are, and every JUCE source and header this build
# compiles comes from the copy. Each patch says at its top why it is carried. The copy is made anew
# when a patch changes; a patch that no longer applies (another JUCE) fails the configure.
#
# Include before find_package(JUCE CONFIG): it points JUCE_DIR at a package configuration that
# loads the modules from the copy.

file(GLOB kg_juce_system_configs
     /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-*/JUCEConfig.cmake
     /usr/lib/cmake/JUCE-*/JUCEConfig.cmake
     /usr/local/lib/cmake/JUCE-*/JUCEConfig.cmake)
if(NOT kg_juce_system_configs)
    message(FATAL_ERROR "No installed JUCE found (Debian: juce-modules-source and juce-tools)")
endif()
list(GET kg_juce_system_configs 0 kg_juce_system_config)
get_filename_component(kg_juce_system_config_dir "${kg_juce_system_config}" DIRECTORY)
file(READ "${kg_juce_system_config}" kg_juce_config_text)
if(NOT kg_juce_config_text MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${kg_juce_system_config} does not name its modules folder")
endif()
set(kg_juce_system_modules "${CMAKE_MATCH_1}")

file(GLOB kg_juce_patches ${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch)
list(SORT kg_juce_patches)
set(kg_juce_stamp_text "${kg_juce_system_config_dir}\n")
foreach(p IN LISTS kg_juce_patches)
    file(MD5 "${p}" kg_juce_patch_md5)
    string(APPEND kg_juce_stamp_text "${p} ${kg_juce_patch_md5}\n")
endforeach()

set(kg_juce_root "${CMAKE_BINARY_DIR}/juce-patched")
set(kg_juce_modules "${kg_juce_root}/modules")
set(kg_juce_stamp "${kg_juce_root}/applied.txt")
set(kg_juce_old_stamp_text "")
if(EXISTS "${kg_juce_stamp}")
    file(READ "${kg_juce_stamp}" kg_juce_old_stamp_text)
endif()

if(NOT kg_juce_old_stamp_text STREQUAL kg_juce_stamp_text OR NOT IS_DIRECTORY "${kg_juce_modules}")
    find_program(KG_PATCH_PROGRAM patch REQUIRED)
    message(STATUS "Copying JUCE's modules to ${kg_juce_modules} and applying cmake/juce-patches")
    file(REMOVE_RECURSE "${kg_juce_root}")
    file(MAKE_DIRECTORY "${kg_juce_root}")
    file(COPY "${kg_juce_system_modules}/" DESTINATION "${kg_juce_modules}")
    foreach(p IN LISTS kg_juce_patches)
        execute_process(COMMAND ${KG_PATCH_PROGRAM} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i "${p}"
                        WORKING_DIRECTORY "${kg_juce_modules}"
                        RESULT_VARIABLE kg_patch_result
                        OUTPUT_VARIABLE kg_patch_output
                        ERROR_VARIABLE kg_patch_output)
        if(NOT kg_patch_result EQUAL 0)
            file(REMOVE_RECURSE "${kg_juce_root}")
            message(FATAL_ERROR "${p} no longer applies to the JUCE in ${kg_juce_system_modules}: "
                                "its fault must be checked, and the patch remade or dropped.\n${kg_patch_output}")
        endif()
    endforeach()
    file(WRITE "${kg_juce_stamp}" "${kg_juce_stamp_text}")
endif()

# JUCE's package configuration, loading the modules from the copy; its CMake helpers stay the
# installed ones.
string(REPLACE "${kg_juce_system_modules}" "${kg_juce_modules}" kg_juce_config_text "${kg_juce_config_text}")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${kg_juce_system_config_dir}" kg_juce_config_text "${kg_juce_config_text}")
file(WRITE "${kg_juce_root}/cmake/JUCEConfig.cmake" "${kg_juce_config_text}")
configure_file("${kg_juce_system_config_dir}/JUCEConfigVersion.cmake" "${kg_juce_root}/cmake/JUCEConfigVersion.cmake" COPYONLY)
set(JUCE_DIR "${kg_juce_root}/cmake" CACHE PATH "JUCE's package configuration, with cmake/juce-patches applied" FORCE)
