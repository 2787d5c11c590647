# Shared build helpers: precompiled Qt headers, library headers, plug-in targets and
# QtTest executables.

include(GenerateExportHeader)
include(CheckLinkerFlag)

# lld links the test executables, each with its libraries' debug information, in a third
# of the time of the default linker; without it the default linker does.
option(JORV_USE_LLD "Link with lld where the compiler accepts it" ON)
if(JORV_USE_LLD)
  check_linker_flag(CXX -fuse-ld=lld JORV_HAVE_LLD)
  if(JORV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The common Qt headers are precompiled once, by the tiny target jorv_pch_qt, and every
# other target reuses that header: compiling it per target cost more than most of the
# targets' own sources. GCC accepts the shared header wherever the macros it was built
# with (QT_CORE_LIB, QT_NO_DEBUG) are defined alike; extra definitions and -O levels do
# not matter. A target built with other settings (sanitizers) falls back to the plain
# header with an "invalid PCH" warning and still compiles.
set(_jorv_pch_source ${CMAKE_BINARY_DIR}/jorv_pch_qt.cpp)
if(NOT EXISTS ${_jorv_pch_source})
  file(WRITE ${_jorv_pch_source} "// Holds the shared precompiled header.\n")
endif()
add_library(jorv_pch_qt OBJECT ${_jorv_pch_source})
target_link_libraries(jorv_pch_qt PRIVATE Qt5::Core)
set_target_properties(jorv_pch_qt PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_precompile_headers(jorv_pch_qt PRIVATE
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QVector> <QtCore/QMap> <QtCore/QHash> <QtCore/QList> <QtCore/QDebug>
  <QtCore/QThread> <QtCore/QMutex> <QtCore/QReadWriteLock> <QtCore/QTimer>
  <QtCore/QVarLengthArray> <QtCore/QDateTime>)

# Common Qt headers, precompiled once for the whole build (see above). A library's sources
# are also compiled in batches of eight (a unity build: each batch one compiler run over
# files that stay apart in the source), which saves parsing the same Qt and project headers
# once per file. A file that cannot share a batch (a static or anonymous-namespace name
# that another file of the library also defines, a macro it leaves defined) is kept out with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# JORV_UNITY_BUILD=OFF compiles every file on its own, as while hunting a compile error.
option(JORV_UNITY_BUILD "Compile each library's sources in batches" ON)
function(jorv_pch target)
  target_precompile_headers(${target} REUSE_FROM jorv_pch_qt)
  get_target_property(_type ${target} TYPE)
  if(JORV_UNITY_BUILD AND _type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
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

set(JORV_TEST_DEBUG_FLAGS -g1 CACHE STRING "Debug information of test executables in RelWithDebInfo builds")
set(JORV_TEST_OPT_FLAGS -O1 CACHE STRING "Optimisation of test executables' own code in RelWithDebInfo builds")
set(_jorv_test_flags "$<$<CONFIG:RelWithDebInfo>:${JORV_TEST_OPT_FLAGS}>"
    "$<$<CONFIG:RelWithDebInfo>:${JORV_TEST_DEBUG_FLAGS}>")

# Tests share a precompiled header of their own: <QtTest/QtTest> pulls in the whole of QtCore,
# which every test parsed anew, and the shared Qt header above holds a part of it only. It is
# built with the tests' flags and with the definitions every test has (Qt5::Core, Qt5::Test).
# GCC refuses a precompiled header in a target where a macro the header looks at is defined
# otherwise, so it leaves out what looks at QT_GUI_LIB, QT_WIDGETS_LIB or QT_NETWORK_LIB
# (qtest.h, qtestsystem.h, the item model tester): a test includes those itself.
set(_jorv_test_pch_source ${CMAKE_BINARY_DIR}/jorv_pch_test.cpp)
if(NOT EXISTS ${_jorv_test_pch_source})
  file(WRITE ${_jorv_test_pch_source} "// Holds the tests' precompiled header.\n")
endif()
add_library(jorv_pch_test OBJECT ${_jorv_test_pch_source})
target_link_libraries(jorv_pch_test PRIVATE Qt5::Core Qt5::Test)
set_target_properties(jorv_pch_test PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_options(jorv_pch_test PRIVATE ${_jorv_test_flags})
target_precompile_headers(jorv_pch_test PRIVATE
  <QtCore/QtCore> <QtTest/qtestcase.h> <QtTest/qtestdata.h> <QtTest/qsignalspy.h>
  <QtTest/qtesteventloop.h> <QtTest/qbenchmark.h>)

# QtTest ends with "Totals: <p> passed, <f> failed, <s> skipped, ..." and exits 0 when every
# case skipped. initTestCase and cleanupTestCase count as passes of their own, so a run
# whose cases all skipped shows at most two passes; one real pass makes three.
set(JORV_QTEST_ALL_SKIPPED "Totals: [0-2] passed, 0 failed, [1-9][0-9]* skipped")

# jorv_add_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s])
# A QtTest executable in build/bin, registered with CTest under its component's label. A run
# whose cases all skipped (no service to test against) is reported to CTest as skipped.
function(jorv_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A test executable is no program of the user's (jorv_write_program_list leaves it out).
  set_property(TARGET ${name} PROPERTY JORV_TEST_EXECUTABLE TRUE)
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  target_precompile_headers(${name} REUSE_FROM jorv_pch_test)
  # moc reads every header a source includes, and <QtTest/QtTest> is the whole of QtCore: half
  # of a test's moc time. moc needs nothing from it (Q_OBJECT, signals and slots are its own
  # words), so moc sees the module's include guard as already defined; its output is the same.
  set_property(TARGET ${name} APPEND PROPERTY AUTOMOC_MOC_OPTIONS -DQT_QTTEST_MODULE_H)
  # A test's moc file is nearly always empty (the test includes its own .moc): loading the
  # precompiled header for it cost more than all the rest of such a file.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # A test's own code carries line tables only (backtraces keep file and line): full debug
  # information was a third of a test's compile time. It is optimised at -O1: its time is
  # spent waiting and in the libraries, which keep -O2 and their full debug information;
  # -O2 cost a tenth more compile time.
  target_compile_options(${name} PRIVATE ${_jorv_test_flags})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    SKIP_REGULAR_EXPRESSION "${JORV_QTEST_ALL_SKIPPED}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;JORV_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
endfunction()

# jorv_add_e2e_test(<name> SOURCES ... [DEPENDS <targets>] [LIBS ...] [ENV ...] [TIMEOUT s])
# A test of whole programs (label e2e) on the fixture of tests/e2e: the jorv3 daemon with a
# plug-in list and the test process as its peer. Built after the programs and plug-ins it runs.
function(jorv_add_e2e_test name)
  cmake_parse_arguments(E "" "TIMEOUT" "SOURCES;DEPENDS;LIBS;ENV" ${ARGN})
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 300)
  endif()
  jorv_add_test(${name} LABEL e2e SOURCES ${E_SOURCES} LIBS jorv3e2e ${E_LIBS} ENV ${E_ENV}
                TIMEOUT ${E_TIMEOUT})
  add_dependencies(${name} jorv3 jorv3multipeer ${E_DEPENDS})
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
  set_property(TARGET ${name} PROPERTY JORV_TEST_EXECUTABLE TRUE)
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

# jorv_public_headers(<target> <prefix> [FOLDERS_OF <dir> [FLAT_TOO]] <source>...)
# Users include a library's headers by the library's name, <jorvcore/publication.h>, so
# that a reader knows where a header lives. Each header gets a one-line forwarding header:
# - public headers in build/include/<target>/<prefix>/, on the include path of the
#   library and of everything that links it;
# - private headers (*_p.h) in build/private/<target>/<prefix>/, on the library's own
#   include path only.
# With FOLDERS_OF the forwarding header keeps the header's sub-folder below <dir>:
# src/tags/publication.h becomes <jorvcore/tags/publication.h>. FLAT_TOO writes the
# folder-less one as well, while users still include by the file name alone.
# A shared library without a <target>_global.h of its own gets a generated one that
# defines <TARGET>_EXPORT. Forwarding headers of files that no longer exist are removed.
function(jorv_public_headers target prefix)
  cmake_parse_arguments(H "FLAT_TOO" "FOLDERS_OF" "" ${ARGN})
  set(_public ${CMAKE_BINARY_DIR}/include/${target})
  set(_private ${CMAKE_BINARY_DIR}/private/${target})
  if(H_FOLDERS_OF)
    get_filename_component(_root ${H_FOLDERS_OF} ABSOLUTE)
  endif()
  set(_written "")
  set(_own_global FALSE)
  foreach(h ${H_UNPARSED_ARGUMENTS})
    get_filename_component(_name ${h} NAME)
    if(NOT _name MATCHES "\\.h$")
      continue()
    endif()
    if(_name STREQUAL "${target}_global.h")
      set(_own_global TRUE)
    endif()
    get_filename_component(_abs ${h} ABSOLUTE)
    if(_name MATCHES "_p\\.h$")
      set(_dir ${_private}/${prefix})
    else()
      set(_dir ${_public}/${prefix})
    endif()
    set(_outs "")
    if(H_FOLDERS_OF)
      file(RELATIVE_PATH _rel ${_root} ${_abs})
      list(APPEND _outs ${_dir}/${_rel})
      if(H_FLAT_TOO)
        list(APPEND _outs ${_dir}/${_name})
      endif()
    else()
      list(APPEND _outs ${_dir}/${_name})
    endif()
    foreach(_out ${_outs})
      file(CONFIGURE OUTPUT ${_out} CONTENT "#include \"${_abs}\"\n" @ONLY)
      list(APPEND _written ${_out})
    endforeach()
  endforeach()
  get_target_property(_type ${target} TYPE)
  if(NOT _own_global AND _type STREQUAL "SHARED_LIBRARY")
    string(TOUPPER ${target} _base)
    set(_out ${_public}/${prefix}/${target}_global.h)
    generate_export_header(${target} BASE_NAME ${_base} EXPORT_FILE_NAME ${_out})
    list(APPEND _written ${_out})
  endif()
  file(GLOB_RECURSE _present ${_public}/${prefix}/*.h ${_private}/${prefix}/*.h)
  foreach(f ${_present})
    if(NOT f IN_LIST _written)
      file(REMOVE ${f})
    endif()
  endforeach()
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${_public}>
    PRIVATE $<BUILD_INTERFACE:${_private}>)
endfunction()

# The languages of the forms' catalogues.
set(JORV_GUI_LANGUAGES de en es_MX fi fr it ko ms pt_BR pt_PT ru sv tr zh_CN zh_TW)

# jorv_gui_catalogues(<var> <name>): the catalogues translations/<name>_<language>.ts of the
# calling folder, built by lrelease and compiled in as ":/translations/<name>_<language>.qm"
# for the host's language switch; <var> names the generated source to add to the plug-in.
function(jorv_gui_catalogues out name)
  find_package(Qt5LinguistTools 5.15 REQUIRED)
  set(ts_files)
  foreach(language ${JORV_GUI_LANGUAGES})
    list(APPEND ts_files ${CMAKE_CURRENT_SOURCE_DIR}/translations/${name}_${language}.ts)
  endforeach()
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/translations)
  qt5_add_translation(qm_files ${ts_files})
  set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n <qresource prefix=\"/translations\">\n")
  foreach(qm ${qm_files})
    get_filename_component(qm_name ${qm} NAME)
    string(APPEND qrc "  <file alias=\"${qm_name}\">${qm}</file>\n")
  endforeach()
  string(APPEND qrc " </qresource>\n</RCC>\n")
  set(qrc_file ${CMAKE_CURRENT_BINARY_DIR}/${name}translations.qrc)
  file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}")
  set(cpp_file ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}translations.cpp)
  add_custom_command(OUTPUT ${cpp_file}
    COMMAND Qt5::rcc --name ${name}translations --output ${cpp_file} ${qrc_file}
    DEPENDS ${qrc_file} ${qm_files}
    COMMENT "Compiling the ${name} catalogues into resources")
  set_source_files_properties(${cpp_file} PROPERTIES SKIP_AUTOGEN ON)
  set(${out} ${cpp_file} PARENT_SCOPE)
endfunction()

# jorv_program_targets(<dir> <out-var>)
# Every executable target of <dir> and the folders below it that is not a test executable
# (jorv_add_test, jorv_add_fuzzer): the programs the build puts in bin/.
function(jorv_program_targets dir out)
  set(_found "")
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_test ${_t} JORV_TEST_EXECUTABLE)
    if(_type STREQUAL "EXECUTABLE" AND NOT _test)
      list(APPEND _found ${_t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    jorv_program_targets(${_sub} _below)
    list(APPEND _found ${_below})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
