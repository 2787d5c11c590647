# Runs the stand-alone loader, which makes its own application: a main without one. Loads the
# core's probe plug-ins through the real loader.
jorv_add_test(tst_standloader LABEL lib
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_standloader.cpp ${CMAKE_SOURCE_DIR}/core/tests/probesink.h
              LIBS jorv3lib jorv3core)
target_include_directories(tst_standloader PRIVATE ${CMAKE_SOURCE_DIR}/core/tests)
target_compile_definitions(tst_standloader PRIVATE JORV_TEST_PLUGIN_DIR="${JORV_CORE_TEST_PLUGIN_DIR}")
add_dependencies(tst_standloader jorv3tstlifecycle)
