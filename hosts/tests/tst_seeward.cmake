# The viewer: its options, its lists of local and remote publications against a second
# viewer on loopback, its plug-in manager and storage path.
jorv_add_test(tst_seeward LABEL hosts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_seeward.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostprocess.h LIBS seewardhost jorv3guitest Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 180)
target_include_directories(tst_seeward PRIVATE ${CMAKE_SOURCE_DIR}/widgets/tests)
add_dependencies(tst_seeward seeward jorv3hosttest)
