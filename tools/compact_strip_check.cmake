# Draws the compact strip's images into a scratch folder and compares them byte for byte with
# the committed ones:  cmake -DGENERATOR=<kg_compact_strip_images> -DCOMMITTED=<resources/compact>
#                            -DSCRATCH=<folder> -P compact_strip_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${result}")
endif()
set(problems "")
foreach(name strip_background.jpg volume_thumb.png bypass_button.png)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${COMMITTED}/${name}
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        string(APPEND problems "${name} differs from what the generator draws\n")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
