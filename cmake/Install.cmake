# What `cmake --install` puts where, and the Debian package built from it (scripts/package).
# The desktop entry, icons, AppStream data and manual pages are for freedesktop systems; a
# Windows build installs the programs only.

set(TELVORO_APP_ID "com.telvoro.Telvoro")
set(TELVORO_PACKAGE_MAINTAINER "Telvoro <support@example.com>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")
set(_dist ${PROJECT_SOURCE_DIR}/dist)
set(_gen ${PROJECT_BINARY_DIR}/dist)

install(TARGETS telvoro telvoro-cli telvoro-gatewaysim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compiler's version notes, as Debian's own
# package builds do.
if(UNIX AND NOT APPLE AND CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program telvoro telvoro-cli telvoro-gatewaysim)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

# The deployment's gateway status texts; a new data folder starts with a copy.
if(NOT DEFINED TELVORO_ERRMSGS_FILE)
  set(TELVORO_ERRMSGS_FILE ${PROJECT_SOURCE_DIR}/src/gatewaysim/errmsgs.ini)
endif()
install(FILES ${TELVORO_ERRMSGS_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/telvoro RENAME errmsgs.ini)
# The marker that tells the programs at run time that they are installed (TDataPaths): they
# then keep their data in each user's folder, wherever the tree was installed or moved to.
file(WRITE ${_gen}/installed
  "The programs in ${CMAKE_INSTALL_BINDIR}/ of this tree are installed: they keep their data in each user's own folder.\n")
install(FILES ${_gen}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/telvoro)

if(UNIX AND NOT APPLE)
  install(FILES ${_dist}/linux/${TELVORO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # A software centre fetches the screenshot from the web; without the deployment's address
  # the entry has none rather than an address that leads nowhere.
  set(TELVORO_SCREENSHOTS_XML "")
  if(TELVORO_SCREENSHOT_URL)
    string(CONCAT TELVORO_SCREENSHOTS_XML
      "  <screenshots>\n    <screenshot type=\"default\">\n      <caption>The sending page</caption>\n"
      "      <image>${TELVORO_SCREENSHOT_URL}</image>\n    </screenshot>\n  </screenshots>\n")
  endif()
  configure_file(${_dist}/linux/${TELVORO_APP_ID}.metainfo.xml.in ${_gen}/${TELVORO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_gen}/${TELVORO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  install(FILES ${_dist}/completion/telvoro-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

  install(FILES ${_dist}/icons/telvoro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${_dist}/icons/telvoro-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME telvoro.png)
  endforeach()

  # Manual pages and the package's change log, compressed as Debian wants them (no time stamp,
  # so the package is the same from build to build).
  set(TELVORO_SHARE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/telvoro)
  set(_compressed)
  foreach(page telvoro telvoro-cli telvoro-gatewaysim)
    configure_file(${_dist}/man/${page}.1 ${_gen}/${page}.1 @ONLY)
    list(APPEND _compressed ${page}.1)
  endforeach()
  configure_file(${_dist}/debian/changelog ${_gen}/changelog @ONLY)
  list(APPEND _compressed changelog)
  set(_gz)
  foreach(file ${_compressed})
    add_custom_command(OUTPUT ${_gen}/${file}.gz
      COMMAND gzip -9nc ${_gen}/${file} > ${_gen}/${file}.gz
      DEPENDS ${_gen}/${file} VERBATIM)
    list(APPEND _gz ${_gen}/${file}.gz)
  endforeach()
  add_custom_target(telvoro_dist_files ALL DEPENDS ${_gz})
  install(FILES ${_gen}/telvoro.1.gz ${_gen}/telvoro-cli.1.gz ${_gen}/telvoro-gatewaysim.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_gen}/changelog.gz ${_dist}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telvoro)
endif()

# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME telvoro)
set(CPACK_PACKAGE_VENDOR "Telvoro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of an HTTP bulk-SMS gateway")
set(CPACK_PACKAGE_DESCRIPTION "Telvoro sends normal and variable SMS through an HTTP bulk-SMS gateway,
keeps an encrypted local database of customers in groups with reminders,
and shows the send history, delivery reports, bills and replies. The
interface is in Simplified Chinese. telvoro-cli runs the gateway
operations from scripts; telvoro-gatewaysim is a loopback gateway for
trying the client out.")
set(CPACK_PACKAGE_CONTACT "${TELVORO_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time rather than linked, and Qt loads its platform plugins (the
# window's connection to X11 or Wayland) at run time too: the shared-library scan sees neither.
# Every caption is Chinese: without a font that has the characters the window shows boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TELVORO_COMPANY_WEBSITE})
# Chinese captions of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
