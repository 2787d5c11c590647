jorv_add_test(tst_modbusascii LABEL lib SOURCES tst_modbusascii.cpp modbustestpeers.h
              LIBS jorv3lib jorv3core jorv3modbussim PkgConfig::MODBUS Qt5::Network TIMEOUT 120)
target_compile_definitions(tst_modbusascii PRIVATE
  MODBUS_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  MODBUS_RTU_SERVER="$<TARGET_FILE:modbusrtuserver>")
