# Shared build helpers: precompiled Qt headers, plug-in targets and QtTest executables.

# Common Qt headers, precompiled once per target.
function(jorv_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
    <QtCore/QVector> <QtCore/QMap> <QtCore/QHash> <QtCore/QList> <QtCore/QDebug>
    <QtCore/QThread> <QtCore/QMutex> <QtCore/QReadWriteLock> <QtCore/QTimer>
    <QtCore/QVarLengthArray> <QtCore/QDateTime>)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(jorv_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child ${_children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# jorv_add_plugin(<deliverable> SOURCES ... [LIBS ...] [OUTPUT_DIRECTORY dir])
# A plug-in is a MODULE library without the "lib" prefix: jorv3cdcontrol.so -> "cdcontrol".
function(jorv_add_plugin name)
  cmake_parse_arguments(P "" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set(_out ${JORV_PLUGIN_OUTPUT_DIRECTORY})
  if(P_OUTPUT_DIRECTORY)
    set(_out ${P_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${_out})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  jorv_pch(${name})
endfunction()

# jorv_add_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s])
# A QtTest executable in build/bin, registered with CTest under its component's label.
function(jorv_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  jorv_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;JORV_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
endfunction()

# jorv_add_fuzzer(<name> SOURCES ... [LIBS ...])
# A libFuzzer target in build/bin, for builds with -DJORV_FUZZ=ON and clang (scripts/fuzz.sh
# sets both); skipped with a warning under another compiler.
function(jorv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "JORV_FUZZ needs clang; ${name} skipped")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

# Every tst_<area>.cpp in the current folder becomes a test of its own.
# Tests that need more than one source file or extra libraries are added
# with jorv_add_test in a <area>.cmake file beside them instead.
function(jorv_add_tests_in_folder)
  cmake_parse_arguments(F "" "LABEL" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${_tests})
    get_filename_component(_name ${src} NAME_WE)
    set(_cmake ${CMAKE_CURRENT_SOURCE_DIR}/${_name}.cmake)
    if(NOT EXISTS ${_cmake})
      jorv_add_test(${_name} LABEL ${F_LABEL} SOURCES ${src} LIBS ${F_LIBS})
    endif()
  endforeach()
  file(GLOB _extra CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _extra)
  foreach(f ${_extra})
    include(${f})
  endforeach()
  jorv_add_subfolders()
endfunction()

# Sources found by file(GLOB) are picked up by a re-run of CMake, but the moc step only
# waits on the files it already knew (an order-only dependency in Ninja) and so misses a
# new header. When the list of sources changes, its output is removed so that it runs again.
function(jorv_autogen_tracks_sources target)
  string(JOIN "\n" _list ${ARGN})
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(_old "")
  if(EXISTS ${_file})
    file(READ ${_file} _old)
  endif()
  if(NOT _old STREQUAL "${_list}")
    file(WRITE ${_file} "${_list}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# jorv_public_headers(<target> <prefix> <header>...)
# Users include a library's public headers by the library's name, <jorvcore/publication.h>,
# so that a reader knows where a header lives. Each public header gets a one-line forwarding
# header in build/include/<prefix>/; private headers (*_p.h) get none and stay off the path.
function(jorv_public_headers target prefix)
  set(_dir ${CMAKE_BINARY_DIR}/include/${prefix})
  foreach(h ${ARGN})
    get_filename_component(_name ${h} NAME)
    if(_name MATCHES "_p\\.h$" OR NOT _name MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(_abs ${h} ABSOLUTE)
    file(CONFIGURE OUTPUT ${_dir}/${_name} CONTENT "#include \"${_abs}\"\n" @ONLY)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>)
endfunction()
