# The Designer collection is loaded from build/plugins/designer as Designer loads it.
if(TARGET jorv3widgetsdesigner)
  jorv_add_test(tst_designerplugin LABEL widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_designerplugin.cpp
    LIBS jorv3widgets Qt5::UiPlugin Qt5::Widgets
    ENV "JORV_DESIGNER_PLUGIN=$<TARGET_FILE:jorv3widgetsdesigner>")
  add_dependencies(tst_designerplugin jorv3widgetsdesigner)
endif()
