# What the desktop knows the installed program by, installed with the
# "desktop" component: the desktop file (it makes the browser hand
# quellpad:// URLs to Quellpad), the icon in the hicolor theme's sizes and
# the AppStream metadata software centres list it by. Also the build's own
# desktop file, which scripts/register-dev-build.sh registers for a
# development run. Both desktop files are written by one rule
# (DesktopEntryExec.cmake).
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
    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quellpad\" \"${QUELLPAD_DISPLAY_NAME}\")
" COMPONENT desktop)
install(FILES ${QUELLPAD_DESKTOP_STAGING} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)

# The icon: the SVG as it is, and drawn from it at the theme's usual sizes.
set(QUELLPAD_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QUELLPAD_ICON_PIXELS_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
set(icon_pixels)
foreach(size IN LISTS QUELLPAD_ICON_SIZES)
  list(APPEND icon_pixels ${QUELLPAD_ICON_PIXELS_DIR}/${size}x${size}/apps/${QUELLPAD_PRODUCT_ID}.png)
endforeach()
# Offscreen: no display is needed to build. A sanitizer build's leak report
# of a tool that ends at once would only fail the build.
add_custom_command(OUTPUT ${icon_pixels}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:render-svg> ${QUELLPAD_ICON} png
    ${QUELLPAD_ICON_PIXELS_DIR}/%1x%1/apps/${QUELLPAD_PRODUCT_ID}.png ${QUELLPAD_ICON_SIZES}
  DEPENDS render-svg ${QUELLPAD_ICON}
  COMMENT "Drawing the application icon at its theme sizes"
  VERBATIM)
add_custom_target(quellpad-icons ALL DEPENDS ${icon_pixels})
install(FILES ${QUELLPAD_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
foreach(size IN LISTS QUELLPAD_ICON_SIZES)
  install(FILES ${QUELLPAD_ICON_PIXELS_DIR}/${size}x${size}/apps/${QUELLPAD_PRODUCT_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
endforeach()

# The AppStream metadata names the desktop file it describes.
set(QUELLPAD_METAINFO ${PROJECT_BINARY_DIR}/metainfo/${QUELLPAD_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/${QUELLPAD_PRODUCT_ID}.metainfo.xml.in ${QUELLPAD_METAINFO} @ONLY)
install(FILES ${QUELLPAD_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)

# The build's desktop file names the binary in this build folder, a path
# known only when the build runs.
set(QUELLPAD_BUILD_DESKTOP_FILE ${PROJECT_BINARY_DIR}/${QUELLPAD_APP_ID}.desktop)
add_custom_command(OUTPUT ${QUELLPAD_BUILD_DESKTOP_FILE}
  COMMAND ${CMAKE_COMMAND} -DQUELLPAD_DESKTOP_TEMPLATE=${QUELLPAD_DESKTOP_TEMPLATE}
    -DQUELLPAD_DESKTOP_OUTPUT=${QUELLPAD_BUILD_DESKTOP_FILE} -DQUELLPAD_PROGRAM=$<TARGET_FILE:quellpad>
    -DQUELLPAD_DISPLAY_NAME=${QUELLPAD_DISPLAY_NAME} -P ${CMAKE_CURRENT_LIST_DIR}/WriteDesktopFile.cmake
  DEPENDS ${QUELLPAD_DESKTOP_TEMPLATE} ${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake
    ${CMAKE_CURRENT_LIST_DIR}/WriteDesktopFile.cmake
  COMMENT "Writing ${QUELLPAD_APP_ID}.desktop for this build"
  VERBATIM)
add_custom_target(quellpad-desktop-file ALL DEPENDS ${QUELLPAD_BUILD_DESKTOP_FILE})
