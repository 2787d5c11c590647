# A process that deletes its application object while the peer plug-in serves; it runs
# itself as the child that does so.
jorv_add_test(tst_peerending LABEL core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_peerending.cpp
  LIBS jorv3core Qt5::Network TIMEOUT 120)
