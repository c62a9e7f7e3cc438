# Tests that need the kernel's input devices run inside the test machine
# (run-in-vm.sh): their programs are built here, and one ctest test boots
# the machine once and runs them all there, in order.
set(QUELLPAD_VM_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-in-vm.sh)

add_library(qp_test_uinput STATIC ${CMAKE_CURRENT_LIST_DIR}/UinputDevice.cpp)
target_include_directories(qp_test_uinput PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qp_test_uinput PUBLIC Qt6::Core)
# The benchmark includes this without the tests and their shared headers.
if(COMMAND quellpad_use_test_pch)
  quellpad_use_test_pch(qp_test_uinput)
endif()

# quellpad_add_vm_program(NAME SOURCES ... LIBS ...): a test program for the
# machine; not a ctest test of its own.
function(quellpad_add_vm_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test qp_test_uinput ${T_LIBS})
  if(COMMAND quellpad_use_test_pch)
    quellpad_use_test_pch(${name})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# quellpad_add_vm_test(NAME TIMEOUT s PROGRAMS target...): one boot.
function(quellpad_add_vm_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "PROGRAMS" ${ARGN})
  set(files)
  foreach(program IN LISTS T_PROGRAMS)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  # The guest's own limit comes first, so its output is shown.
  math(EXPR guest_timeout "${T_TIMEOUT} - 10")
  add_test(NAME ${name}
    COMMAND ${QUELLPAD_VM_RUNNER} --timeout ${guest_timeout} --work ${PROJECT_BINARY_DIR}/vm -- ${files})
  # The longest test by far (an emulated machine boots): started first, the
  # others run beside it instead of it running alone at the end.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} COST 1000
    ENVIRONMENT "QUELLPAD_BINARY_DIR=${PROJECT_BINARY_DIR};QUELLPAD_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
