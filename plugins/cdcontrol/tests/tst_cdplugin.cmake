jorv_add_cdcontrol_test(tst_cdplugin ENV JORV_TIME_SCALE=0.25)
