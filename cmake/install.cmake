# Installing the program as a Linux desktop program, and its Debian package (CPack): the front binary,
# the windowed program it starts with its web process extension, the desktop entry, the theme icons, the
# AppStream file, the manual page, copyright and changelog.
if(NOT TARGET lurdek-ai)
  return()
endif()
include(GNUInstallDirs)

set(LURDEK_ID de.lurdek.ai)
# The configuration's package name (tools/package_facts); package_facts.cmake checks that they agree.
set(LURDEK_PACKAGE_NAME lurdek-ai-desktop)
set(LURDEK_PACKAGE_MAINTAINER_NAME "Lurdek AI" CACHE STRING "The Debian package's maintainer: name")
set(LURDEK_PACKAGE_MAINTAINER_EMAIL "lurdek-ai@lurdek.de" CACHE STRING "The Debian package's maintainer: e-mail address")
include(${CMAKE_CURRENT_LIST_DIR}/package_maintainer.cmake)
lurdek_package_maintainer(LURDEK_PACKAGE_MAINTAINER "${LURDEK_PACKAGE_MAINTAINER_NAME}"
                          "${LURDEK_PACKAGE_MAINTAINER_EMAIL}")

install(TARGETS lurdek-ai RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the front looks for it (app/CMakeLists.txt).
install(TARGETS lurdek_windowed_program RUNTIME DESTINATION ${LURDEK_PROGRAM_DIR})
# The web process extension, where the windowed program looks for it: "web-process" beside itself.
if(TARGET lurdek-web-process)
  install(TARGETS lurdek-web-process LIBRARY DESTINATION ${LURDEK_WEB_PROCESS_DIR})
endif()
# A stripped install (the package) drops the compiler's version notes too, as Debian's own packages do.
set(LURDEK_STRIPPED_FILES ${CMAKE_INSTALL_BINDIR}/lurdek-ai ${LURDEK_PROGRAM_DIR}/lurdek-ai)
if(TARGET lurdek-web-process)
  list(APPEND LURDEK_STRIPPED_FILES ${LURDEK_WEB_PROCESS_DIR}/liblurdek-web-process.so)
endif()
install(CODE "
  foreach(binary ${LURDEK_STRIPPED_FILES})
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"objcopy could not remove .comment from \${binary}\")
      endif()
    endif()
  endforeach()")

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

# The manual page and the Debian changelog carry the version; both go compressed, without name or
# time stamp in the gzip header, so that two builds of one source give the same bytes.
find_program(LURDEK_GZIP gzip REQUIRED)
set(LURDEK_DOC_BUILD ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/app/lurdek-ai.1.in ${LURDEK_DOC_BUILD}/lurdek-ai.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${LURDEK_DOC_BUILD}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${LURDEK_DOC_BUILD}/copyright @ONLY)
foreach(doc lurdek-ai.1 changelog)
  add_custom_command(OUTPUT ${LURDEK_DOC_BUILD}/${doc}.gz
    COMMAND ${LURDEK_GZIP} -9 -n -c ${LURDEK_DOC_BUILD}/${doc} > ${LURDEK_DOC_BUILD}/${doc}.gz
    DEPENDS ${LURDEK_DOC_BUILD}/${doc} VERBATIM)
endforeach()
add_custom_target(lurdek_docs ALL DEPENDS ${LURDEK_DOC_BUILD}/lurdek-ai.1.gz ${LURDEK_DOC_BUILD}/changelog.gz)
install(FILES ${LURDEK_DOC_BUILD}/lurdek-ai.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LURDEK_DOC_BUILD}/copyright ${LURDEK_DOC_BUILD}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LURDEK_PACKAGE_NAME})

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
# libcrypto, loaded at the first digest, comes with it (Debian's libcurl4 is built on OpenSSL).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_facts.cmake)
set(CPACK_LURDEK_PACKAGE_FACTS_FILE ${CMAKE_BINARY_DIR}/package_facts_tool.cmake)
set(CPACK_LURDEK_PACKAGE_NAME ${LURDEK_PACKAGE_NAME})
set(CPACK_LURDEK_METAINFO ${PROJECT_SOURCE_DIR}/app/${LURDEK_ID}.metainfo.xml)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LURDEK_PACKAGE_MAINTAINER}")
include(CPack)
