jorv_add_test(tst_modbusfields LABEL lib SOURCES tst_modbusfields.cpp
              LIBS jorv3lib jorv3core jorv3modbussim jorv3testsupport Qt5::Network TIMEOUT 180)
