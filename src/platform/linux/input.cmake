# Input control on X11: grabs, key decoding, the grab watchdog, caps lock,
# cursor and the shielding windows.
add_library(qp_linux_input STATIC
  X11CapsLock.cpp
  X11Connection.cpp
  X11CursorHider.cpp
  X11EventTap.cpp
  X11FunctionKeyCharacters.cpp
  X11GrabWatchdog.cpp
  X11InputControl.cpp
  X11KeyDecoder.cpp
  X11LockStateGuard.cpp
  X11ShieldingWindows.cpp
)
target_link_libraries(qp_linux_input PUBLIC qp_platform Qt6::Gui Qt6::Widgets PRIVATE PkgConfig::XCB)
