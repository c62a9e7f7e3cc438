# The portable package: a folder archive whose one top folder, Quellpad/,
# holds the program beside its desktop file and icon. Unpacked anywhere it
# runs from there, and the installer recognises that folder as the bundle it
# offers to move into ~/Applications (by the desktop file beside the
# program). Built with `cpack` in the build folder; it takes only the
# "bundle" component, so the system install rules (bin/, share/) stay out.
include_guard(GLOBAL)

set(QUELLPAD_BUNDLE_FOLDER Quellpad)

if(TARGET quellpad)
  install(TARGETS quellpad RUNTIME DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle)
endif()

set(QUELLPAD_BUNDLE_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/resources/${QUELLPAD_PRODUCT_ID}.desktop.in)
if(EXISTS ${QUELLPAD_BUNDLE_DESKTOP_TEMPLATE})
  # The folder can be anywhere, so no absolute path can be written here.
  include(${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake)
  quellpad_write_desktop_file(${QUELLPAD_BUNDLE_DESKTOP_TEMPLATE} ${PROJECT_BINARY_DIR}/bundle/${QUELLPAD_APP_ID}.desktop
    quellpad)
  install(FILES ${PROJECT_BINARY_DIR}/bundle/${QUELLPAD_APP_ID}.desktop
    DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle)
else()
  message(WARNING "No ${QUELLPAD_PRODUCT_ID}.desktop.in: the portable package would not be recognised as a bundle")
endif()

set(QUELLPAD_BUNDLE_ICON ${PROJECT_SOURCE_DIR}/resources/icons/${QUELLPAD_PRODUCT_ID}.svg)
if(EXISTS ${QUELLPAD_BUNDLE_ICON})
  install(FILES ${QUELLPAD_BUNDLE_ICON} DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle)
endif()

set(CPACK_PACKAGE_NAME Quellpad)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Locks keyboard and pointer while you wipe your keyboard")
set(CPACK_GENERATOR TGZ)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bundle)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_BUNDLE_FILE_NAME Quellpad-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
include(CPack)
