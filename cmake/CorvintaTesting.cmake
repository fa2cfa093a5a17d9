find_package(GTest REQUIRED)

# The GoogleTest programs' own code is compiled for debugging rather than for speed (-Og) and
# with line tables only (-g1): a crash's stacks still name each function and line, and a test
# program compiles in half the time. The libraries they test stay as they ship. At -Og, GCC 12
# takes std::stop_source's own constructor, which hands the object to a member before it is
# made, for a read of an unset variable; -Wuninitialized still reports one that is certain.
set(CORVINTA_TEST_CODE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-Og> $<$<CONFIG:RelWithDebInfo>:-g1>
    $<$<CONFIG:RelWithDebInfo>:-Wno-maybe-uninitialized>)
corvinta_add_precompiled_headers(test
  HEADERS ${CORVINTA_PRECOMPILED_CORE} <QColor> <QGuiApplication> <QImage> <QPainter>
    <gtest/gtest.h> <gmock/gmock.h>
  LIBRARIES Qt6::Core Qt6::Gui QCoro6::Core GTest::gtest GTest::gmock
  OPTIONS ${CORVINTA_TEST_CODE_OPTIONS})
# Not QtTest's headers above: they read QT_TESTCASE_BUILDDIR, which Qt sets per folder.

# Tiny models and sample media are made at test time under the build folder.
set(CORVINTA_FIXTURES_DIR "${CMAKE_BINARY_DIR}/fixtures")
# Compute threads of every engine a test loads, and the processors CTest reserves for such a
# test: ggml's threads wait for each other by spinning, so tests side by side must never put
# more engine threads on the cores than `ctest -j` grants. One thread keeps the tiny models
# fast however busy the machine is.
set(CORVINTA_TEST_ENGINE_THREADS 1)
# Runs a test program on a sound server of its own, made as the shared one of the test services
# is (sinks "spk" and "micfeed", source "vmic"): tests that play into those sinks and record
# from them run side by side instead of taking turns on the shared server.
set(CORVINTA_OWN_SOUND_SERVER "${CMAKE_SOURCE_DIR}/tests/support/own-sound-server.sh")

# Every test program, GoogleTest's and Qt Quick Test's, prints its threads' stacks when it crashes.
add_library(corvinta_test_crash_stacks STATIC ${CMAKE_SOURCE_DIR}/tests/support/CrashStacks.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/CrashStacks.h)
target_include_directories(corvinta_test_crash_stacks PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(corvinta_test_crash_stacks PRIVATE Qt6::Core)
add_library(corvinta_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/TestSupport.h)
target_include_directories(corvinta_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(corvinta_test_main PUBLIC corvinta_test_crash_stacks GTest::gtest GTest::gmock Qt6::Gui QCoro6::Core Corvinta::Common)
target_compile_definitions(corvinta_test_main PUBLIC
  CORVINTA_FIXTURES_DIR="${CORVINTA_FIXTURES_DIR}"
  CORVINTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  CORVINTA_TEST_ENGINE_THREADS=${CORVINTA_TEST_ENGINE_THREADS})

# A GoogleTest executable registered with CTest under one label:
#   corvinta_add_gtest(model_json_test LABEL unit SOURCES MeetingJsonTest.cpp LIBS Corvinta::Model)
# FIXTURES names CTest fixtures the test needs (the tiny models, for example); a test that needs
# the tiny models loads engines and reserves their threads' processors. OWN_SOUND_SERVER runs
# it on a sound server of its own (CORVINTA_OWN_SOUND_SERVER). CASES splits the program into
# one CTest test per group of its cases, run side by side, each `<group>=<gtest filter>`:
#   CASES text=Models.Text* speech=Models.Speech*   registers <name>.text and <name>.speech
# (`ctest -R <name>` selects them all). COST is what each of its tests takes, in seconds on a
# quiet 8-core machine, for a test that takes ten or more: CTest starts the tests in the order
# of their cost, and a fresh build tree has no times of its own, so without one a long test
# listed late starts late and the whole run waits for it.
function(corvinta_add_gtest name)
  cmake_parse_arguments(ARG "OWN_SOUND_SERVER" "LABEL;TIMEOUT;COST" "SOURCES;LIBS;FIXTURES;ENV;CASES" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "${name}: every test carries a label")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock corvinta_test_main)
  corvinta_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${CORVINTA_TEST_CODE_OPTIONS})
  corvinta_precompile_headers(${name} test)
  set(launcher)
  if(ARG_OWN_SOUND_SERVER)
    set(launcher ${CORVINTA_OWN_SOUND_SERVER})
  endif()
  set(tests)
  if(ARG_CASES)
    foreach(group ${ARG_CASES})
      string(REGEX MATCH "^([^=]+)=(.+)$" matched "${group}")
      if(NOT matched)
        message(FATAL_ERROR "${name}: CASES takes <group>=<gtest filter>, not ${group}")
      endif()
      add_test(NAME ${name}.${CMAKE_MATCH_1}
               COMMAND ${launcher} $<TARGET_FILE:${name}> --gtest_filter=${CMAKE_MATCH_2})
      list(APPEND tests ${name}.${CMAKE_MATCH_1})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
    set(tests ${name})
  endif()
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(ARG_FIXTURES)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if("tiny_models" IN_LIST ARG_FIXTURES)
    set_tests_properties(${tests} PROPERTIES PROCESSORS ${CORVINTA_TEST_ENGINE_THREADS})
  endif()
  if(ARG_COST)
    set_tests_properties(${tests} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# Registers the tst_*.qml files of a folder, run by the Qt Quick Test program `target`, with
# CTest: one test per file ("<name>.<file>", e.g. ui_onboarding_test.featuretour), so the files
# of one folder run side by side, or the name alone when the folder holds one file; `ctest -R
# <name>` selects them all either way. PROPERTIES are set on each; the names go to
# <name>_TESTS in the caller's scope:
#   corvinta_add_quick_test_files(ui_screens_test ui_screens_test ${CMAKE_CURRENT_SOURCE_DIR}
#     PROPERTIES LABELS ui TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
function(corvinta_add_quick_test_files name target qml_dir)
  cmake_parse_arguments(ARG "OWN_SOUND_SERVER" "" "PROPERTIES" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${qml_dir}/tst_*.qml")
  list(SORT files)
  list(LENGTH files count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${name}: no tst_*.qml file in ${qml_dir}")
  endif()
  set(command $<TARGET_FILE:${target}>)
  if(ARG_OWN_SOUND_SERVER)
    set(command ${CORVINTA_OWN_SOUND_SERVER} $<TARGET_FILE:${target}>)
  endif()
  set(tests "")
  foreach(file ${files})
    set(test ${name})
    if(count GREATER 1)
      get_filename_component(stem "${file}" NAME_WE)
      string(REGEX REPLACE "^tst_" "" stem "${stem}")
      set(test ${name}.${stem})
    endif()
    add_test(NAME ${test} COMMAND ${command} -input "${file}")
    set_tests_properties(${test} PROPERTIES ${ARG_PROPERTIES})
    list(APPEND tests ${test})
  endforeach()
  set(${name}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# A Qt Quick Test executable running the tst_*.qml files of a folder over our QML modules, with
# the singleton TestApp (tests/ui/support) that makes real application types on temporary
# folders, and the application's controls style:
#   corvinta_add_quick_test(ui_shell_test QML_DIR ${CMAKE_CURRENT_SOURCE_DIR} LABEL ui)
# LIBS adds libraries; PLUGINS names further static QML plugins to import. Each file is a CTest
# test of its own (corvinta_add_quick_test_files); PROPERTIES are set on each, and
# OWN_SOUND_SERVER runs each on a sound server of its own. The test names go to <name>_TESTS.
function(corvinta_add_quick_test name)
  cmake_parse_arguments(ARG "OWN_SOUND_SERVER" "QML_DIR;LABEL" "LIBS;PLUGINS;SOURCES;ENV;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ui)
  endif()
  set(plugin_imports "")
  foreach(plugin ${ARG_PLUGINS})
    string(APPEND plugin_imports "Q_IMPORT_QML_PLUGIN(${plugin})\n")
  endforeach()
  set(main_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp")
  file(WRITE "${main_file}" "#include \"QuickTestSetup.h\"
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
${plugin_imports}
QUICK_TEST_MAIN_WITH_SETUP(${name}, QuickTestSetup)
")
  add_executable(${name} "${main_file}" ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE corvinta_quick_test_support Qt6::QuickTest Qt6::Quick Qt6::Qml ${ARG_LIBS})
  corvinta_target_defaults(${name})
  corvinta_precompile_headers(${name} qml)
  set(platform "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABEL STREQUAL "x11")
    set(platform "QT_QPA_PLATFORM=xcb")
  endif()
  set(own_server "")
  if(ARG_OWN_SOUND_SERVER)
    set(own_server OWN_SOUND_SERVER)
  endif()
  corvinta_add_quick_test_files(${name} ${name} "${ARG_QML_DIR}" ${own_server}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300 ${ARG_PROPERTIES})
  foreach(test ${${name}_TESTS})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${platform};${ARG_ENV}")
  endforeach()
  set(${name}_TESTS ${${name}_TESTS} PARENT_SCOPE)
endfunction()
