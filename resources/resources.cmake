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

# 34: the icon font "korvane_icon_font" (tools/assets/make_icon_font.py).
kg_resource(34 zlib:9 icon_font/korvane_icon_font.ttf)

# The framework's common table: SVG icons (tools/assets/make_svg_icons.py), stored as zlib
# streams. Every other id falls back to the product table.
file(GLOB kg_common_svgs RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/640*.svg)
list(SORT kg_common_svgs)
foreach(svg IN LISTS kg_common_svgs)
    string(REGEX MATCH "640[0-9][0-9]" id ${svg})
    kg_common_resource(${id} zlib:9 ${svg})
endforeach()

# The four Inter cuts behind cmn::Fonts (tools/assets/make_fonts.py), as zlib streams.
kg_font_stream(regular zlib:9 fonts/Inter-Regular.otf)
kg_font_stream(bold zlib:9 fonts/Inter-Bold.otf)
kg_font_stream(semiBold zlib:9 fonts/Inter-SemiBold.otf)
kg_font_stream(tabular zlib:9 fonts/Inter-Tabular.otf)
