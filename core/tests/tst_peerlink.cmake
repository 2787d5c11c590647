# Two real processes on loopback: this test is the connecting host, jorv_test_peerhost
# the serving one. Reconnection timers run at a twentieth of their period.
jorv_add_test(tst_peerlink LABEL core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_peerlink.cpp
  LIBS jorv3core Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 120)
add_dependencies(tst_peerlink jorv_test_peerhost)
