# The QNX bridge against the router simulator on loopback; reconnect and silence timers
# run at a twentieth of their period.
jorv_add_test(tst_qnxbridge LABEL lib SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qnxbridge.cpp
  LIBS jorv3lib jorv3core jorv3qnxroutersim jorv3testsupport Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 180)
