add_library(qp_linux_web STATIC
  BrowserAuthenticationSession.cpp
  BrowserWebAuthentication.cpp
  CallbackDispatcher.cpp
  CallbackHandoffClient.cpp
  CallbackHandoffServer.cpp
  HandoffLocation.cpp
  SecureRandom.cpp
)
target_link_libraries(qp_linux_web PUBLIC qp_platform Qt6::Network)

include(${PROJECT_SOURCE_DIR}/cmake/DesktopIntegration.cmake)
