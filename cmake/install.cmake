# Installing the program as a Linux desktop program, and its Debian package (CPack):
# the front binary and the windowed program it starts, the desktop entry, the theme icons and the
# AppStream file, nothing else.
if(NOT TARGET lurdek-ai)
  return()
endif()
include(GNUInstallDirs)

set(LURDEK_ID de.lurdek.ai)
install(TARGETS lurdek-ai RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the front looks for it (app/CMakeLists.txt).
install(TARGETS lurdek_windowed_program RUNTIME DESTINATION ${LURDEK_PROGRAM_DIR})

# The desktop entry of app/, its Exec line naming the binary where this install puts it.
install(CODE "
  set(LURDEK_ENTRY_SOURCE \"${PROJECT_SOURCE_DIR}/app/${LURDEK_ID}.desktop\")
  set(LURDEK_ENTRY_STAGE \"${CMAKE_BINARY_DIR}/install-stage\")
  set(LURDEK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(LURDEK_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake)

foreach(size 32 128 256)
  if(size EQUAL 256)
    set(source 128x128@2x.png)
  else()
    set(source ${size}x${size}.png)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${source}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${LURDEK_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/app/${LURDEK_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The package's name, version, maintainer and description come from the program's configuration,
# read at packaging time by a helper built from it (cmake/package_facts.cmake).
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/package_facts ${CMAKE_BINARY_DIR}/tools/package_facts)
set(LURDEK_PACKAGE_FACTS $<TARGET_FILE:lurdek_package_facts>)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_facts_tool.cmake
  CONTENT "set(LURDEK_PACKAGE_FACTS_TOOL \"${LURDEK_PACKAGE_FACTS}\")\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded at the first request, so the binary does not name it; 7.85 brings CURLOPT_PROTOCOLS_STR.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_facts.cmake)
set(CPACK_LURDEK_PACKAGE_FACTS_FILE ${CMAKE_BINARY_DIR}/package_facts_tool.cmake)
include(CPack)
