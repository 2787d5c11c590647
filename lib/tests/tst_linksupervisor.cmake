jorv_add_test(tst_linksupervisor LABEL lib SOURCES tst_linksupervisor.cpp
              LIBS jorv3lib jorv3core jorv3modbussim ENV "JORV_TIME_SCALE=0.01")
