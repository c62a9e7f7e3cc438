add_library(qp_linux_web STATIC
  BrowserAuthenticationSession.cpp
  BrowserWebAuthentication.cpp
  CallbackDispatcher.cpp
  CallbackHandlerEntry.cpp
  CallbackHandoffClient.cpp
  CallbackHandoffServer.cpp
  HandoffLocation.cpp
  InstanceLock.cpp
  SecureRandom.cpp
)
target_link_libraries(qp_linux_web PUBLIC qp_platform Qt6::Network PRIVATE qp_linux_loginitem qp_linux_files)

include(${PROJECT_SOURCE_DIR}/cmake/DesktopIntegration.cmake)
