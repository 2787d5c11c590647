jorv_add_test(tst_drivertags LABEL lib SOURCES tst_drivertags.cpp
              LIBS jorv3lib jorv3core jorv3testlog)
