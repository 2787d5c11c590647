jorv_add_cdcontrol_test(tst_cdcontroltags INSTANCE ENV JORV_TIME_SCALE=0.25)
