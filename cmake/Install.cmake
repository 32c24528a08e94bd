# What `cmake --install` puts on a Linux system, and the Debian package made of it.
include(GNUInstallDirs)

# Directories made by the installation are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_programs qrt-cli kvr-sim)
if(QRT_BUILD_GUI)
  list(PREPEND _programs qrt-utility)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, written in scdoc and compressed as the distribution ships them.
find_program(QRT_SCDOC scdoc REQUIRED)
find_program(QRT_GZIP gzip REQUIRED)
set(_man_dir ${PROJECT_BINARY_DIR}/man)
set(_man_pages)
foreach(_page qrt-cli kvr-sim qrt-utility)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${_page}.1.scd ${_man_dir}/${_page}.1.scd @ONLY)
  add_custom_command(
    OUTPUT ${_man_dir}/${_page}.1.gz
    COMMAND sh -c "'${QRT_SCDOC}' < '${_page}.1.scd' > '${_page}.1' && '${QRT_GZIP}' -9nf '${_page}.1'"
    WORKING_DIRECTORY ${_man_dir}
    DEPENDS ${_man_dir}/${_page}.1.scd
    COMMENT "Manual page ${_page}(1)"
    VERBATIM)
  list(APPEND _man_pages ${_man_dir}/${_page}.1.gz)
endforeach()
add_custom_target(qrt_man_pages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon: one drawing, rasterised for the sizes menus and docks ask for.
find_program(QRT_RSVG_CONVERT rsvg-convert REQUIRED)
set(_icon_svg ${PROJECT_SOURCE_DIR}/data/icons/qrt-utility.svg)
set(_icons)
foreach(_size 16 24 32 48 64 128 256)
  set(_png ${PROJECT_BINARY_DIR}/icons/${_size}x${_size}/qrt-utility.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${_size}x${_size}
    COMMAND ${QRT_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${_icon_svg}
    DEPENDS ${_icon_svg}
    COMMENT "Icon ${_size}x${_size}"
    VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(qrt_icons ALL DEPENDS ${_icons})
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

if(QRT_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/qrt-utility.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
# AppStream wants a reverse-DNS component id (the file is named after it) and a date for each
# release: the date of this version's changelog entry.
set(QRT_APPSTREAM_ID org.qrtsoft.QrtUtility)
set(QRT_RELEASE_DATE 2026-12-15)
configure_file(${PROJECT_SOURCE_DIR}/data/qrt-utility.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${QRT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QRT_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The package's own documents: the copyright notice and the changelog.
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qrt-utility)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${QRT_GZIP} -9nkf changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(qrt_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${_doc_dir})

# scripts/package.sh: build/normal/qrt-utility_<version>_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qrt-utility)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QRT Utility developers")
set(CPACK_PACKAGE_CONTACT "QRT Utility developers <qrt-utility@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup and test tool for KVR RS-485 discrete I/O modules")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "QRT Utility commissions and services RS-485 discrete I/O modules of the\nKVR family: it finds a module on the line at any address and speed,\nidentifies it, reads, edits and writes its configuration, exercises its\ninputs and outputs, and keeps parameter sets in .qrt files. It speaks\nModbus RTU and DCON.\n.\nThe package holds the desktop application qrt-utility, qrt-cli with the\nsame operations for the shell, and kvr-sim, a simulated module on a\nvirtual serial port.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its window-system plugins and its own translations (Russian texts of its dialogs
# and buttons) at run time; no library dependency names them.
if(QRT_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
