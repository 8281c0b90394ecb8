# Read by CPack once for each generator (CPACK_PROJECT_CONFIG_FILE): the install component it
# packs (packaging/CMakeLists.txt) and, for the installer, its file name.
if(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
    # Packed as a component, the archives list their entries in sorted order; packed whole, they
    # would list them in the file system's directory order, which differs between machines.
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL portable)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_TROMVALE_BUILD_DIR};${CPACK_PACKAGE_NAME};system;/")
elseif(CPACK_GENERATOR STREQUAL "NSIS")
    # The installer's template names every file it installs.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_TROMVALE_BUILD_DIR};${CPACK_PACKAGE_NAME};portable;/")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
