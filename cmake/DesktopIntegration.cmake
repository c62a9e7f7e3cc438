# The desktop file (it makes the browser hand quellpad:// URLs to Quellpad)
# and the application icon, installed with the "desktop" component.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(QUELLPAD_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/resources/${QUELLPAD_PRODUCT_ID}.desktop.in)
set(QUELLPAD_ICON ${PROJECT_SOURCE_DIR}/resources/icons/${QUELLPAD_PRODUCT_ID}.svg)
set(QUELLPAD_DESKTOP_STAGING ${PROJECT_BINARY_DIR}/desktop-install/${QUELLPAD_APP_ID}.desktop)

# The Exec line is written at install time, so that "cmake --install --prefix"
# gets the path of the binary it really installs. A path with spaces is
# quoted as desktop files require; a plain one is left bare, which simple
# launchers such as xdg-open's generic mode need.
install(CODE "
  set(QUELLPAD_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quellpad\")
  if(QUELLPAD_EXEC MATCHES \"[ \\t\\\"'\\\\\\\\\$\`]\")
    string(REGEX REPLACE \"([\\\"\\\\\\\\\$\`])\" \"\\\\\\\\\\\\1\" QUELLPAD_EXEC \"\${QUELLPAD_EXEC}\")
    set(QUELLPAD_EXEC \"\\\"\${QUELLPAD_EXEC}\\\"\")
  endif()
  configure_file(\"${QUELLPAD_DESKTOP_TEMPLATE}\" \"${QUELLPAD_DESKTOP_STAGING}\" @ONLY)
" COMPONENT desktop)
install(FILES ${QUELLPAD_DESKTOP_STAGING} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES ${QUELLPAD_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
