# Serving-side bounds of the peer link against hand-played peers on loopback; time-outs
# run at a twentieth of their period.
jorv_add_test(tst_peerbounds LABEL core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_peerbounds.cpp
  LIBS jorv3core jorv3testlog Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 120)
