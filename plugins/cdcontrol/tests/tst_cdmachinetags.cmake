jorv_add_cdcontrol_test(tst_cdmachinetags INSTANCE ENV JORV_TIME_SCALE=0.05)
