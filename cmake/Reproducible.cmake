# The binaries record no path of the folder they are built in, so that the same sources give the
# same bytes anywhere (the packages are compared across two folders: tests/packages). Where a
# compiler would write a source's absolute path (__FILE__ in JUCE's assertions and exception
# handlers, debug information, coverage notes), it writes it relative to the source tree instead:
# ./source/..., and ./build/PRESET/... for JUCE's mended copies in a build tree under it. A build
# tree elsewhere is written as ./build. ccache keys these options on their names alone, so a
# second folder still hits the cache (docs/packaging.md).
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
string(FIND "${CMAKE_BINARY_DIR}/" "${CMAKE_SOURCE_DIR}/" inside)
if(NOT inside EQUAL 0)
    add_compile_options("-ffile-prefix-map=${CMAKE_BINARY_DIR}=./build")
endif()
