add_library(qp_linux_desktop STATIC
  X11Desktop.cpp
  TrayHostWatcher.cpp
  LinuxSessionEvents.cpp
  LogindSession.cpp
  SleepInhibitor.cpp
  DBusScreenSaverWatcher.cpp
  X11ScreenSaverWatcher.cpp
  ScreenParametersWatcher.cpp
  SessionLogoutPrompt.cpp
  PortalAppearance.cpp)
target_link_libraries(qp_linux_desktop PUBLIC qp_platform PRIVATE Qt6::DBus PkgConfig::XCB)
