# The CD control loop closed in simulation, run by the real daemon and watched over the
# peer link; the daemon's timers at a fiftieth of their periods.
jorv_add_e2e_test(tst_cdsimulationloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cdsimulationloop.cpp
                  DEPENDS jorv3cdcontrol ENV JORV_TIME_SCALE=0.02 TIMEOUT 240)
