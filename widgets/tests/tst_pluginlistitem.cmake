# Items of loaders on the core's probe plug-ins: a plug-in of the system and a Qt plug-in
# that is none.
jorv_add_test(tst_pluginlistitem LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pluginlistitem.cpp
  LIBS jorv3widgets jorv3core Qt5::Widgets)
target_compile_definitions(tst_pluginlistitem PRIVATE JORV_TEST_PLUGIN_DIR="${JORV_CORE_TEST_PLUGIN_DIR}")
add_dependencies(tst_pluginlistitem jorv3tstlifecycle jorv3tstforeign)
