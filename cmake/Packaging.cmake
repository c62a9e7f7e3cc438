# The two packages "cpack" makes in a build folder.
#
# The .deb (cpack -G DEB) is the system install: the program in /usr/bin,
# its helpers in /usr/libexec/quellpad, the desktop file, icons, metadata
# and polkit action under /usr/share, exactly what "cmake --install" puts
# under its prefix. Its dependencies are worked out from the libraries the
# programs link (dpkg-shlibdeps), plus the programs Quellpad starts.
#
# The portable package (cpack, the default TGZ) is a folder archive whose
# one top folder, Quellpad/, holds the program beside its helpers, desktop
# file and icon. Unpacked anywhere it runs from there, and the installer
# recognises that folder as the bundle it offers to move into
# ~/Applications (by the desktop file beside the program). It takes only
# the "bundle" component, whose rules no other install runs.
include_guard(GLOBAL)

if(TARGET quellpad)
  install(TARGETS quellpad RUNTIME DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle EXCLUDE_FROM_ALL)
endif()

set(QUELLPAD_BUNDLE_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/resources/${QUELLPAD_PRODUCT_ID}.desktop.in)
if(EXISTS ${QUELLPAD_BUNDLE_DESKTOP_TEMPLATE})
  # The folder can be anywhere, so no absolute path can be written here.
  include(${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake)
  quellpad_write_desktop_file(${QUELLPAD_BUNDLE_DESKTOP_TEMPLATE} ${PROJECT_BINARY_DIR}/bundle/${QUELLPAD_APP_ID}.desktop
    quellpad "${QUELLPAD_DISPLAY_NAME}")
  install(FILES ${PROJECT_BINARY_DIR}/bundle/${QUELLPAD_APP_ID}.desktop
    DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle EXCLUDE_FROM_ALL)
else()
  message(WARNING "No ${QUELLPAD_PRODUCT_ID}.desktop.in: the portable package would not be recognised as a bundle")
endif()

set(QUELLPAD_BUNDLE_ICON ${PROJECT_SOURCE_DIR}/resources/icons/${QUELLPAD_PRODUCT_ID}.svg)
if(EXISTS ${QUELLPAD_BUNDLE_ICON})
  install(FILES ${QUELLPAD_BUNDLE_ICON} DESTINATION ${QUELLPAD_BUNDLE_FOLDER} COMPONENT bundle EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME Quellpad)
set(CPACK_PACKAGE_VENDOR ${QUELLPAD_ORGANIZATION_NAME})
set(CPACK_PACKAGE_CONTACT "Tarnwick <support@quellpad.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Locks keyboard and touchpad while you wipe them")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
# What differs between the two packages is set per generator, when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackGenerators.cmake)

# The portable archive.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bundle)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_BUNDLE_FILE_NAME Quellpad-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})

# The .deb.
set(CPACK_DEBIAN_PACKAGE_NAME quellpad)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quellpad.com/)
# The long description; the summary is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quellpad lives in the panel. While it cleans, every key press, click,
pointer movement and scroll is swallowed and a black shade covers every
screen; typing the unlock word ends it.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs it starts: xdg-open opens the sign-in page in the browser, which
# the first run needs. pkexec asks for the input permission in a Wayland
# session only; a Secret Service keeps the sign-in; the rounded font is the
# guide's first choice, with the system font after it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, gnome-keyring | kwalletmanager | keepassxc, fonts-quicksand")
# Removing the package takes back the input permission it gave.
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/prerm.in ${PROJECT_BINARY_DIR}/deb/prerm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
