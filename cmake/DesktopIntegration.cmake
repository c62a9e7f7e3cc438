# The desktop file (it makes the browser hand quellpad:// URLs to Quellpad)
# and the application icon, installed with the "desktop" component; and the
# build's own desktop file, which scripts/register-dev-build.sh registers for
# a development run. Both are written by one rule (DesktopEntryExec.cmake).
include_guard(GLOBAL)
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake)

set(QUELLPAD_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/resources/${QUELLPAD_PRODUCT_ID}.desktop.in)
set(QUELLPAD_ICON ${PROJECT_SOURCE_DIR}/resources/icons/${QUELLPAD_PRODUCT_ID}.svg)
set(QUELLPAD_DESKTOP_STAGING ${PROJECT_BINARY_DIR}/desktop-install/${QUELLPAD_APP_ID}.desktop)

# The Exec line is written at install time, so that "cmake --install --prefix"
# gets the path of the binary it really installs.
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake\")
  quellpad_write_desktop_file(\"${QUELLPAD_DESKTOP_TEMPLATE}\" \"${QUELLPAD_DESKTOP_STAGING}\"
    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quellpad\")
" COMPONENT desktop)
install(FILES ${QUELLPAD_DESKTOP_STAGING} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES ${QUELLPAD_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)

# The build's desktop file names the binary in this build folder, a path
# known only when the build runs.
set(QUELLPAD_BUILD_DESKTOP_FILE ${PROJECT_BINARY_DIR}/${QUELLPAD_APP_ID}.desktop)
add_custom_command(OUTPUT ${QUELLPAD_BUILD_DESKTOP_FILE}
  COMMAND ${CMAKE_COMMAND} -DQUELLPAD_DESKTOP_TEMPLATE=${QUELLPAD_DESKTOP_TEMPLATE}
    -DQUELLPAD_DESKTOP_OUTPUT=${QUELLPAD_BUILD_DESKTOP_FILE} -DQUELLPAD_PROGRAM=$<TARGET_FILE:quellpad>
    -P ${CMAKE_CURRENT_LIST_DIR}/WriteDesktopFile.cmake
  DEPENDS ${QUELLPAD_DESKTOP_TEMPLATE} ${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake
    ${CMAKE_CURRENT_LIST_DIR}/WriteDesktopFile.cmake
  COMMENT "Writing ${QUELLPAD_APP_ID}.desktop for this build"
  VERBATIM)
add_custom_target(quellpad-desktop-file ALL DEPENDS ${QUELLPAD_BUILD_DESKTOP_FILE})
