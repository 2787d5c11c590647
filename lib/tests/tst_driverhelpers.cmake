jorv_add_test(tst_driverhelpers LABEL lib SOURCES tst_driverhelpers.cpp
              LIBS jorv3lib jorv3core jorv3testsupport)
