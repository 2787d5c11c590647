jorv_add_test(tst_peerconversation LABEL core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_peerconversation.cpp
  LIBS jorv3core jorv3testlog Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 120)
