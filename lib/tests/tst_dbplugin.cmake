# Loads the test plug-in of testplugins/ through the real loader.
jorv_add_test(tst_dbplugin LABEL lib
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_dbplugin.cpp
              LIBS jorv3lib jorv3core)
target_compile_definitions(tst_dbplugin PRIVATE JORV_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins/lib")
add_dependencies(tst_dbplugin jorv3tstdbtags)
