# Run by the build: writes a desktop file for a program path known only then.
#   cmake -DQUELLPAD_DESKTOP_TEMPLATE=… -DQUELLPAD_DESKTOP_OUTPUT=… -DQUELLPAD_PROGRAM=…
#     -DQUELLPAD_DISPLAY_NAME=… -P WriteDesktopFile.cmake
include(${CMAKE_CURRENT_LIST_DIR}/DesktopEntryExec.cmake)
foreach(required QUELLPAD_DESKTOP_TEMPLATE QUELLPAD_DESKTOP_OUTPUT QUELLPAD_PROGRAM QUELLPAD_DISPLAY_NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "WriteDesktopFile.cmake: ${required} is not set")
  endif()
endforeach()
quellpad_write_desktop_file("${QUELLPAD_DESKTOP_TEMPLATE}" "${QUELLPAD_DESKTOP_OUTPUT}" "${QUELLPAD_PROGRAM}"
  "${QUELLPAD_DISPLAY_NAME}")
