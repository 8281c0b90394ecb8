# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS), so that the
# packages hold the same bytes whenever they are made, as Debian's packaging tools leave them:
# ELF binaries stripped of their symbols, comments and notes; directories and programs
# rwxr-xr-x, other files (plug-in binaries too) rw-r--r--; every timestamp at SOURCE_DATE_EPOCH.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (scripts/common.sh sets it from CHANGELOG.md)")
endif()
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

file(GLOB_RECURSE files LIST_DIRECTORIES false "${staged}/*")
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${staged}/*")
list(REMOVE_ITEM directories ${files})

foreach(file IN LISTS files)
    file(READ "${file}" magic LIMIT 4 HEX)
    set(program FALSE)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_TROMVALE_STRIP}" --strip-unneeded --remove-section=.comment
                                --remove-section=.note "${file}" COMMAND_ERROR_IS_FATAL ANY)
        # Plug-in binaries are shared objects (.so); everything else ELF is a program.
        if(NOT file MATCHES "\\.so$")
            set(program TRUE)
        endif()
    elseif(file MATCHES "\\.exe$")
        set(program TRUE)
    endif()
    if(program)
        file(CHMOD "${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                 WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD "${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
foreach(directory IN LISTS directories)
    file(CHMOD "${directory}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${files} ${directories} "${staged}"
                COMMAND_ERROR_IS_FATAL ANY)
