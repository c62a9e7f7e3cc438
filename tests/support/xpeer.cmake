# The X clients that tests and the benchmark set against the lock on the same
# display. Included from tests/ and from bench/, which is built without the
# tests too.
include_guard(GLOBAL)
pkg_check_modules(XCB_PEER REQUIRED IMPORTED_TARGET GLOBAL xcb-xtest xcb-xfixes)

add_library(qp_test_xpeer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XPeer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XTypist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XWitness.cpp)
target_include_directories(qp_test_xpeer PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qp_test_xpeer PUBLIC PkgConfig::XCB PkgConfig::XCB_PEER PkgConfig::XCB_XINPUT Qt6::Core)
