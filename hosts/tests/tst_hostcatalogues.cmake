# The host's catalogues against its sources, read from the source tree.
jorv_add_test(tst_hostcatalogues LABEL hosts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hostcatalogues.cpp
  LIBS jorv3testlog)
target_compile_definitions(tst_hostcatalogues PRIVATE JORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
