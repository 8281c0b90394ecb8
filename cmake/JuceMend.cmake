# Mended copies of JUCE's sources, made at configure time: where Debian's JUCE 7.0.5 is at fault,
# the build compiles a copy of its file with the fault mended, and no JUCE source is ever kept in
# the repository. Each mend replaces text that must occur exactly once; if JUCE's text is not what
# is expected, configuring stops.

# Reads the JUCE source file into the variable named text_var, with Unix line ends (and its path
# into text_var_FILE); configuring runs again when the file changes.
function(tromvale_read_juce_source text_var source)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    set(${text_var} "${text}" PARENT_SCOPE)
    set(${text_var}_FILE "${source}" PARENT_SCOPE)
endfunction()

# Replaces the one occurrence of expected in the variable named text_var, or stops configuring.
function(tromvale_mend_text text_var expected replacement)
    string(FIND "${${text_var}}" "${expected}" first)
    string(FIND "${${text_var}}" "${expected}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${${text_var}_FILE} does not hold this text once, so the build cannot "
                            "mend it:\n${expected}")
    endif()
    string(REPLACE "${expected}" "${replacement}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes the mended copy only when it changes, so that configuring again rebuilds nothing.
function(tromvale_write_mended_copy copy text)
    file(WRITE "${copy}.new" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
endfunction()
