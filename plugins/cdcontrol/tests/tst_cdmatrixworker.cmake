jorv_add_cdcontrol_test(tst_cdmatrixworker INSTANCE ENV JORV_TIME_SCALE=0.25)
