# Help pages, printing and languages of the host window. Two extra translation files
# stand for ones an installer drops into the program's "translations" folder.
find_package(Qt5LinguistTools 5.15 REQUIRED)
set(_extra_ts ${CMAKE_CURRENT_LIST_DIR}/translations/jorv3_sv.ts ${CMAKE_CURRENT_LIST_DIR}/translations/jorv3_nl.ts)
set_source_files_properties(${_extra_ts} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/extra-translations)
qt5_add_translation(_extra_qm ${_extra_ts})
jorv_add_test(tst_helpbrowser LABEL hosts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_helpbrowser.cpp ${_extra_qm}
  LIBS jorv3host)
target_include_directories(tst_helpbrowser PRIVATE ${CMAKE_SOURCE_DIR}/widgets/tests)
target_compile_definitions(tst_helpbrowser PRIVATE
  JORV_EXTRA_TRANSLATIONS="${CMAKE_CURRENT_BINARY_DIR}/extra-translations")
add_dependencies(tst_helpbrowser jorv3multipeer)
