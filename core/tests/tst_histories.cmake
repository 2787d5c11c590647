# The histories publish at most once a second: a small time scale keeps the test short.
jorv_add_test(tst_histories LABEL core SOURCES tst_histories.cpp LIBS jorv3core
  ENV JORV_TIME_SCALE=0.05)
