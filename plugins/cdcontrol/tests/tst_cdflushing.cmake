# Flushing ticks once a second and waits 5 s for a request: at a hundredth of the time.
jorv_add_cdcontrol_test(tst_cdflushing INSTANCE ENV JORV_TIME_SCALE=0.01)
