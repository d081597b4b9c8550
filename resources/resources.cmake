# Embedded product resources by id (see resources/CMakeLists.txt for the form).
#
# 1 to 21: factory presets, each a preset blob wrapped in a zlib stream of stored blocks.
# They are written by tools/factory_presets.cpp (see resources/factory_presets/README.md).
