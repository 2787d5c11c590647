# A plain main without a Qt application; the second run starts and ends the application
# thread without a function.
jorv_add_test(tst_applicationthread LABEL core
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_applicationthread.cpp LIBS jorv3core)
add_test(NAME tst_applicationthread_nullfunction COMMAND tst_applicationthread --null-function)
set_tests_properties(tst_applicationthread_nullfunction PROPERTIES LABELS core TIMEOUT 60)
