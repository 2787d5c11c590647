# The configuration manager: its options, a fresh product ini and the peer editor.
jorv_add_test(tst_jorv3config LABEL hosts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jorv3config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostprocess.h LIBS jorv3confighost jorv3guitest)
target_include_directories(tst_jorv3config PRIVATE ${CMAKE_SOURCE_DIR}/widgets/tests)
add_dependencies(tst_jorv3config jorv3config)
