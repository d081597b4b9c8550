# Embedded product resources by id (see resources/CMakeLists.txt for the form).
#
# 1 to 21: factory presets, each a preset blob wrapped in a zlib stream of stored blocks.
# They are written by tools/factory_presets.cpp (see resources/factory_presets/README.md).
foreach(id RANGE 1 21)
    if(id LESS 10)
        set(nn 0${id})
    else()
        set(nn ${id})
    endif()
    kg_resource(${id} zlib:0 factory_presets/preset_${nn}.grindstone_preset)
endforeach()
