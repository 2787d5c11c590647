# Updates of one publication in stored order to every kind of subscriber: threads, a bridge
# of the general library, and a peer shadow of jorv_test_peerhost on loopback.
jorv_add_test(tst_updateorder LABEL core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updateorder.cpp
  LIBS jorv3core jorv3lib Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 120)
add_dependencies(tst_updateorder jorv_test_peerhost)
