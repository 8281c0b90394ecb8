# Sanitizer and fuzzing builds, chosen at configure time (clang):
#   -DTROMVALE_SANITIZE=address,undefined   the whole test suite under ASan and UBSan
#   -DTROMVALE_SANITIZE=thread              the concurrency tests under TSan
#   -DTROMVALE_SANITIZE=realtime            the host, LV2 and standalone suites under RealtimeSanitizer
#                                           (clang 20 or later; the presets use clang 22)
#   -DTROMVALE_FUZZ=ON                      also instruments for libFuzzer and builds the fuzzers
# Everything, JUCE's modules included, is compiled with the same flags at -O1: low enough for
# readable reports, high enough that the suite stays fast.
set(TROMVALE_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
option(TROMVALE_FUZZ "Instrument for libFuzzer and build the fuzzers" OFF)

if(TROMVALE_SANITIZE OR TROMVALE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Sanitizer and fuzzing builds need clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
    endif()

    # JUCE asks for -O3 in release builds; a sanitizer build wants -O1 throughout.
    # (One of the places that rely on JUCE's internals: docs/juce-upgrade.md.)
    get_target_property(_tromvale_juce_flags juce_recommended_config_flags INTERFACE_COMPILE_OPTIONS)
    if(NOT _tromvale_juce_flags MATCHES "-O3")
        message(FATAL_ERROR "juce_recommended_config_flags asks for no -O3 to rewrite: ${_tromvale_juce_flags}")
    endif()
    string(REPLACE "-O3" "-O1" _tromvale_juce_flags "${_tromvale_juce_flags}")
    set_target_properties(juce_recommended_config_flags PROPERTIES INTERFACE_COMPILE_OPTIONS "${_tromvale_juce_flags}")
    string(REGEX REPLACE "-O[0-9s]" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
    string(REGEX REPLACE "-O[0-9s]" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")

    add_compile_options(-g -fno-omit-frame-pointer)
endif()

# The audio thread's entry points, ours and JUCE's (through the mends named *_nonblocking), are
# marked TROMVALE_NONBLOCKING: in the realtime build RealtimeSanitizer's attribute, which makes
# every allocation, lock, wait and system call made inside them, however deep, a report; empty in
# every other build, whose code it leaves as it was (docs/realtime.md).
if(TROMVALE_SANITIZE MATCHES "realtime")
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
        message(FATAL_ERROR "RealtimeSanitizer needs clang 20 or later (e.g. -DCMAKE_CXX_COMPILER=clang++-22)")
    endif()
    add_compile_definitions("TROMVALE_NONBLOCKING=__attribute__((nonblocking))")
    # A function that ends in a call keeps its own frame, so that a report's stack names every
    # function on the way: the suppressions (tests/sanitizers/rtsan.supp) name the test host's
    # MidiEventList::getEventCount and getEvent, which would otherwise jump into JUCE's
    # CriticalSection::exit and leave no frame of their own on the stack of the lock's release.
    add_compile_options(-fno-optimize-sibling-calls)
else()
    add_compile_definitions("TROMVALE_NONBLOCKING=")
endif()

if(TROMVALE_SANITIZE)
    add_compile_options(-fsanitize=${TROMVALE_SANITIZE} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TROMVALE_SANITIZE} -fno-sanitize-recover=all)

    # The sanitizer runtime lives in the executable that loads the module, so the modules are
    # linked with their sanitizer symbols left undefined (JUCE links plug-ins with --no-undefined;
    # the later -z undefs wins). Deferred until the module targets exist.
    #
    # JUCE's LV2 hosting calls C through pointers of other types than the functions': the
    # plug-in's lv2ui_descriptor returns a const pointer where JUCE's host expects a plain one, and
    # its copy of serd, sord and lilv (C compiled as C++) calls callbacks that take their own
    # struct through pointers that take void*. -fsanitize=function reports these, in C++ only;
    # checks built without recovery cannot be suppressed at run time, so the host-side JUCE build
    # is compiled without that one check. Our own code and the plug-in keep it.
    function(_tromvale_sanitized_module)
        foreach(module IN ITEMS Tromvale_VST3 Tromvale_LV2)
            if(TARGET ${module})
                target_link_options(${module} PRIVATE "-Wl,-z,undefs")
            endif()
        endforeach()
        if(TARGET tromvale_host_juce AND TROMVALE_SANITIZE MATCHES "undefined")
            target_compile_options(tromvale_host_juce PRIVATE -fno-sanitize=function)
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tromvale_sanitized_module)
endif()

if(TROMVALE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tromvale_add_fuzzer(NAME SOURCES file... SEEDS dir RUNS_VARIABLE var RUNS n [LIBRARIES lib...]
#                     [INCLUDES dir...])
# A libFuzzer target tromvale_NAME_fuzzer and its two ctest tests (label fuzz):
#   NAME_fuzzer_seeds   every seed in SEEDS, whole (fuzzing trims inputs to -max_len);
#   NAME_fuzzer_runs    then the cache variable VAR's number of mutations (default n) of inputs
#                       up to 4 KiB, with the corpus kept in fuzz/NAME/corpus of the build tree
#                       and any crashing input left in fuzz/NAME/artifacts.
function(tromvale_add_fuzzer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SEEDS;RUNS_VARIABLE;RUNS" "SOURCES;LIBRARIES;INCLUDES")
    if(NOT arg_SOURCES OR NOT arg_SEEDS OR NOT arg_RUNS_VARIABLE OR NOT arg_RUNS)
        message(FATAL_ERROR "tromvale_add_fuzzer(${name}): SOURCES, SEEDS, RUNS_VARIABLE and RUNS are required")
    endif()
    set(${arg_RUNS_VARIABLE} "${arg_RUNS}" CACHE STRING "Mutations that the ${name} fuzzer's ctest test runs")

    set(target tromvale_${name}_fuzzer)
    add_executable(${target} ${arg_SOURCES})
    tromvale_strict_sources(${arg_SOURCES})
    tromvale_juce_as_system(${target})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
    target_include_directories(${target} PRIVATE ${arg_INCLUDES})

    set(work "${CMAKE_BINARY_DIR}/fuzz/${name}")
    file(MAKE_DIRECTORY "${work}/corpus" "${work}/artifacts")
    add_test(NAME ${name}_fuzzer_seeds COMMAND ${target} -runs=0 "${arg_SEEDS}")
    add_test(NAME ${name}_fuzzer_runs
             COMMAND ${target} -runs=${${arg_RUNS_VARIABLE}} -max_len=4096 -timeout=10 -rss_limit_mb=2048
                     -print_final_stats=1 "-artifact_prefix=${work}/artifacts/" "${work}/corpus" "${arg_SEEDS}")
    set_tests_properties(${name}_fuzzer_seeds ${name}_fuzzer_runs PROPERTIES LABELS fuzz)
    set_tests_properties(${name}_fuzzer_runs PROPERTIES DEPENDS ${name}_fuzzer_seeds TIMEOUT 3600)
endfunction()
