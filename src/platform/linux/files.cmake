add_library(qp_linux_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LinuxFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunningCopy.cpp
)
target_link_libraries(qp_linux_files PUBLIC qp_platform PRIVATE PkgConfig::GIO)
