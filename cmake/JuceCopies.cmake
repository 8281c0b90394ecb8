# Helpers for the build's configure-time copies of JUCE sources with small mends
# (cmake/Vst3WrapperGuard.cmake, cmake/Lv2.cmake, cmake/HostJuce.cmake). The copies live in the
# build tree only; nothing of JUCE is kept in the repository.
include_guard(GLOBAL)

# tromvale_read_juce_source(text_var source): reads the JUCE source file into the variable named
# text_var, with Unix line ends; configuring runs again when the file changes (outside script
# mode, as the build's own tests run these helpers).
function(tromvale_read_juce_source text_var source)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    endif()
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# tromvale_occurrences(out_var text expected): how often expected stands in text: "none", "once"
# or "more". Every check that a text of JUCE's is there exactly once (the mends, the copies' include
# lines and the mends' own tests) asks this.
function(tromvale_occurrences out_var text expected)
    string(FIND "${text}" "${expected}" first)
    string(FIND "${text}" "${expected}" last REVERSE)
    if(first EQUAL -1)
        set(${out_var} none PARENT_SCOPE)
    elseif(first EQUAL last)
        set(${out_var} once PARENT_SCOPE)
    else()
        set(${out_var} more PARENT_SCOPE)
    endif()
endfunction()

# tromvale_replace_once(text_var expected replacement what file): replaces the one occurrence
# of expected in the variable named text_var, or stops configuring (saying what in which file
# was expected) if there is none or more than one: the step is then to be looked at again for
# that version of JUCE.
function(tromvale_replace_once text_var expected replacement what file)
    set(text "${${text_var}}")
    tromvale_occurrences(found "${text}" "${expected}")
    if(found STREQUAL "none")
        message(FATAL_ERROR "${file} does not hold ${what} as expected:\n${expected}")
    elseif(found STREQUAL "more")
        message(FATAL_ERROR "${file} holds ${what} more than once:\n${expected}")
    endif()
    string(REPLACE "${expected}" "${replacement}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# tromvale_replace_interface_source(target original replacement): the JUCE target compiles the
# replacement (a path, or a generator expression) in place of its source file original, or
# configuring stops if the target has no such source.
function(tromvale_replace_interface_source target original replacement)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${original}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${target} does not build ${original}: ${sources}")
    endif()
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${replacement}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# tromvale_write_if_changed(path content): leaves the file (and its time stamp) alone when it
# already holds the content, so that configuring again rebuilds nothing.
function(tromvale_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()
