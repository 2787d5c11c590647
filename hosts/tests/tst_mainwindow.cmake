# The plug-in manager window in this process, on a temporary configuration directory,
# with the host test plug-in and a Qt plug-in that is none of the system.
jorv_add_test(tst_mainwindow LABEL hosts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow.cpp LIBS jorv3host jorv3guitest)
target_include_directories(tst_mainwindow PRIVATE ${CMAKE_SOURCE_DIR}/widgets/tests ${CMAKE_SOURCE_DIR}/core/tests)
target_compile_definitions(tst_mainwindow PRIVATE JORV_TEST_PLUGIN_DIR="${JORV_CORE_TEST_PLUGIN_DIR}")
add_dependencies(tst_mainwindow jorv3hosttest jorv3tstforeign)
