# Compiling JUCE's modules dominates every cold build; ccache makes the second one cheap.
find_program(TROMVALE_CCACHE ccache)
if(TROMVALE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${TROMVALE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TROMVALE_CCACHE}")
endif()
