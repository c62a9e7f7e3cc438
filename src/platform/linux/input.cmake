# Input control on X11: grabs, key decoding, the lock state, caps lock,
# cursor, the shielding windows and the watchdog helper's handle.
pkg_check_modules(XCB_XINPUT REQUIRED IMPORTED_TARGET GLOBAL xcb-xinput)

add_library(qp_linux_input STATIC
  X11CapsLock.cpp
  X11Connection.cpp
  X11CursorHider.cpp
  X11DeviceGrabs.cpp
  X11DisplayCheck.cpp
  X11EventTap.cpp
  X11FunctionKeyCharacters.cpp
  X11InputControl.cpp
  X11KeyDecoder.cpp
  X11LockState.cpp
  X11LockStateGuard.cpp
  X11ShieldingWindows.cpp
  X11WatchdogProcess.cpp
)
target_link_libraries(qp_linux_input PUBLIC qp_platform Qt6::Gui Qt6::Widgets PRIVATE PkgConfig::XCB
  PkgConfig::XCB_XINPUT)

# The watchdog helper: a process of its own, so that it runs on while the
# program is stopped. Built next to the program and installed beside it,
# where the tap looks for it first.
add_executable(quellpad-watchdog quellpad-watchdog.cpp X11WatchdogHelper.cpp X11LockState.cpp X11Connection.cpp)
target_include_directories(quellpad-watchdog PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quellpad-watchdog PRIVATE PkgConfig::XCB PkgConfig::XCB_XINPUT)
set_target_properties(quellpad-watchdog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/main/shell)
install(TARGETS quellpad-watchdog RUNTIME DESTINATION bin)
install(TARGETS quellpad-watchdog RUNTIME DESTINATION Quellpad COMPONENT bundle)
# Programs of the build tree that do not lie next to it (tests, the
# benchmark) find the built helper there.
target_compile_definitions(qp_linux_input PRIVATE QUELLPAD_WATCHDOG_BUILD_PATH="$<TARGET_FILE:quellpad-watchdog>")
add_dependencies(qp_linux_input quellpad-watchdog)
