# Loads the probe plug-ins of testplugins/ through the real loader.
jorv_add_test(tst_pluginlifecycle LABEL core
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_pluginlifecycle.cpp ${CMAKE_CURRENT_SOURCE_DIR}/probesink.h
              LIBS jorv3core)
target_compile_definitions(tst_pluginlifecycle PRIVATE JORV_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins/core")
add_dependencies(tst_pluginlifecycle jorv3tstlifecycle jorv3tstunthreaded jorv3tstforeign)
