add_library(qp_linux_loginitem STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DesktopEntryFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XdgAutostartEntry.cpp
)
target_link_libraries(qp_linux_loginitem PUBLIC qp_platform Qt6::Core PRIVATE qp_linux_files)
