# Line and branch coverage of the project's own code (the coverage preset; scripts/coverage.sh
# runs it and reports). The sources under source/ are compiled with gcov's counters, without
# optimisation, so that every line and branch of the source stands in the counts, and with atomic
# counters, which the audio, message and host threads of one test update at once; JUCE and the
# tests are compiled as in a release build (and so come from the compiler cache), and only their
# links take gcov's runtime, through the engine library that every build of the instrument links.
option(TROMVALE_COVERAGE "Compile source/ with gcov's coverage counters" OFF)
if(TROMVALE_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "TROMVALE_COVERAGE needs GCC (gcov): ${CMAKE_CXX_COMPILER_ID} is configured")
    endif()
    file(GLOB_RECURSE covered CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/source/*.cpp")
    set_property(SOURCE ${covered} APPEND PROPERTY COMPILE_OPTIONS --coverage -fprofile-update=atomic -O0)
    target_link_options(tromvale_engine INTERFACE --coverage)
endif()
