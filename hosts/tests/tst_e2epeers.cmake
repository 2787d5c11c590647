# Two real hosts on loopback, a daemon and a window host, linked both ways through the
# multi-peer plug-in. Reconnect ticks run at a twentieth of their period.
jorv_add_test(tst_e2epeers LABEL e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_e2epeers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostprocess.h LIBS Qt5::Network ENV "JORV_TIME_SCALE=0.05" TIMEOUT 180)
add_dependencies(tst_e2epeers jorv3 jorv3multipeer jorv3hosttest)
