jorv_add_cdcontrol_test(tst_cdmatrixworker INSTANCE ENV JORV_TIME_SCALE=0.25)
# Compares matrices through the engine tests' harness.
target_link_libraries(tst_cdmatrixworker PRIVATE cdcontrol_engine_harness)
