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

# 22 to 31, 35, 36: film strips, the panel face and the logo (tools/assets/paint_assets.cpp),
# stored as they are: PNG and JPEG compress already. Each strip's frame size is in its tEXt chunks.
kg_resource(22 raw images/knob_large.png)
kg_resource(23 raw images/knob_large_aluminium.png)
kg_resource(24 raw images/knob_small.png)
kg_resource(25 raw images/knob_level.png)
kg_resource(26 raw images/switch_mid_boost.png)
kg_resource(27 raw images/button_rampage.png)
kg_resource(28 raw images/led.png)
kg_resource(29 raw images/mode_selector.png)
kg_resource(30 raw images/toggle.png)
kg_resource(31 raw images/panel_face.jpg)
kg_resource(35 raw images/knob_mini.png)
kg_resource(36 raw images/logo.png)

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
kg_common_resource(64013 raw images/placeholder_64013.png)
kg_common_resource(64033 raw images/placeholder_64033.png)

# The four Inter cuts behind cmn::Fonts (tools/assets/make_fonts.py), as zlib streams.
kg_font_stream(regular zlib:9 fonts/Inter-Regular.otf)
kg_font_stream(bold zlib:9 fonts/Inter-Bold.otf)
kg_font_stream(semiBold zlib:9 fonts/Inter-SemiBold.otf)
kg_font_stream(tabular zlib:9 fonts/Inter-Tabular.otf)
