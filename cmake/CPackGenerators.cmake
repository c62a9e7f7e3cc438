# Read by cpack once for each generator it runs, with CPACK_GENERATOR set.
if(CPACK_GENERATOR STREQUAL "DEB")
  # The system install: every rule but the portable folder's (which no full
  # install runs), under /usr.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL OFF)
  unset(CPACK_COMPONENTS_ALL)
endif()
