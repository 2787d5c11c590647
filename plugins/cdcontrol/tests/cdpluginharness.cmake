# The CD control's tag tests on the shared plug-in harness (tests/support): jorv3cdcontrol
# through the loader (it must be built first) into a temporary storage directory.
add_library(cdcontrol_plugin_harness STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/cdpluginharness.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdpluginharness.h)
target_include_directories(cdcontrol_plugin_harness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(cdcontrol_plugin_harness PUBLIC jorv3testsupport jorv3core Qt5::Core Qt5::Test)
add_dependencies(cdcontrol_plugin_harness jorv3cdcontrol)
jorv_pch(cdcontrol_plugin_harness)

# The fixture of the tests that build instances directly in the test's thread.
add_library(cdcontrol_instance_fixture STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/cdinstancefixture.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdinstancefixture.h)
target_link_libraries(cdcontrol_instance_fixture PUBLIC cdcontrol_plugin_harness cdcontrol_instance)
jorv_pch(cdcontrol_instance_fixture)

# jorv_add_cdcontrol_test(<name> [INSTANCE] [ENV ...]): a test of the plug-in through the
# harness; INSTANCE also links the instance's code and its fixture for tests that build
# instances directly.
function(jorv_add_cdcontrol_test name)
  cmake_parse_arguments(C "INSTANCE" "" "ENV" ${ARGN})
  set(_libs cdcontrol_plugin_harness)
  if(C_INSTANCE)
    list(APPEND _libs cdcontrol_instance_fixture)
  endif()
  jorv_add_test(${name} LABEL cdcontrol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
                LIBS ${_libs} ENV ${C_ENV})
endfunction()
