jorv_add_test(tst_modbusrtutcp LABEL lib SOURCES tst_modbusrtutcp.cpp modbustestpeers.h
              LIBS jorv3lib jorv3core jorv3modbussim PkgConfig::MODBUS Qt5::Network TIMEOUT 180)
target_compile_definitions(tst_modbusrtutcp PRIVATE
  MODBUS_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  MODBUS_RTU_SERVER="$<TARGET_FILE:modbusrtuserver>")
add_dependencies(tst_modbusrtutcp modbusrtuserver)
