# Helpers for the build's configure-time copies of JUCE sources with small mends
# (cmake/Vst3WrapperGuard.cmake, cmake/Lv2.cmake). The copies live in the build tree only;
# nothing of JUCE is kept in the repository.
include_guard(GLOBAL)

# tromvale_replace_once(text_var expected replacement what file): replaces the one occurrence
# of expected in the variable named text_var, or stops configuring (saying what in which file
# was expected) if there is none or more than one: the mend is then to be looked at again for
# that version of JUCE.
function(tromvale_replace_once text_var expected replacement what file)
    set(text "${${text_var}}")
    string(FIND "${text}" "${expected}" first)
    string(FIND "${text}" "${expected}" last REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "${file} does not hold ${what} as expected:\n${expected}")
    endif()
    if(NOT first EQUAL last)
        message(FATAL_ERROR "${file} holds ${what} more than once:\n${expected}")
    endif()
    string(REPLACE "${expected}" "${replacement}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# tromvale_write_if_changed(path content): leaves the file (and its time stamp) alone when it
# already holds the content, so that configuring again rebuilds nothing.
function(tromvale_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()
