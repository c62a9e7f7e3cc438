# Who the program is to the desktop: the reverse-DNS identifier (keyring
# service, desktop file, autostart entry), the name its menu entries show and
# the name its settings are filed under. A development build takes names of its own, so running it leaves the
# user's own Quellpad alone: its settings, its sign-in and its login item.
include_guard(GLOBAL)

option(QUELLPAD_DEVELOPMENT_IDENTITY
  "File settings, keyring items, the desktop file and the autostart entry under a development name" OFF)

# The product's identifier: the resources (desktop file template, icon) are named after it.
set(QUELLPAD_PRODUCT_ID "com.tarnwick.Quellpad")
# Its menu entries say which one it is, so that a menu or an "Open With"
# list that has both does not show two entries of the same name.
if(QUELLPAD_DEVELOPMENT_IDENTITY)
  set(QUELLPAD_APP_ID "${QUELLPAD_PRODUCT_ID}.Devel")
  set(QUELLPAD_SETTINGS_NAME "Quellpad-Devel")
  set(QUELLPAD_DISPLAY_NAME "Quellpad (development)")
else()
  set(QUELLPAD_APP_ID "${QUELLPAD_PRODUCT_ID}")
  set(QUELLPAD_SETTINGS_NAME "Quellpad")
  set(QUELLPAD_DISPLAY_NAME "Quellpad")
endif()
set(QUELLPAD_ORGANIZATION_NAME "Tarnwick")
add_compile_definitions(QUELLPAD_ORGANIZATION_NAME="${QUELLPAD_ORGANIZATION_NAME}"
  QUELLPAD_SETTINGS_NAME="${QUELLPAD_SETTINGS_NAME}")

# For the scripts that run a build: which names it uses.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/quellpad-identity CONTENT
  "app_id=${QUELLPAD_APP_ID}\nsettings=${QUELLPAD_ORGANIZATION_NAME}/${QUELLPAD_SETTINGS_NAME}\n")
