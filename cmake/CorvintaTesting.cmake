find_package(GTest REQUIRED)

# Tiny models and sample media are made at test time under the build folder.
set(CORVINTA_FIXTURES_DIR "${CMAKE_BINARY_DIR}/fixtures")
# Compute threads of every engine a test loads, and the processors CTest reserves for such a
# test: ggml's threads wait for each other by spinning, so tests side by side must never put
# more engine threads on the cores than `ctest -j` grants. One thread keeps the tiny models
# fast however busy the machine is.
set(CORVINTA_TEST_ENGINE_THREADS 1)

add_library(corvinta_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/TestSupport.h)
target_include_directories(corvinta_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(corvinta_test_main PUBLIC GTest::gtest GTest::gmock Qt6::Gui QCoro6::Core Corvinta::Common)
target_compile_definitions(corvinta_test_main PUBLIC
  CORVINTA_FIXTURES_DIR="${CORVINTA_FIXTURES_DIR}"
  CORVINTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  CORVINTA_TEST_ENGINE_THREADS=${CORVINTA_TEST_ENGINE_THREADS})

# A GoogleTest executable registered with CTest under one label:
#   corvinta_add_gtest(model_json_test LABEL unit SOURCES MeetingJsonTest.cpp LIBS Corvinta::Model)
# FIXTURES names CTest fixtures the test needs (the tiny models, for example); a test that needs
# the tiny models loads engines and reserves their threads' processors.
function(corvinta_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENV" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "${name}: every test carries a label")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock corvinta_test_main)
  corvinta_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if("tiny_models" IN_LIST ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES PROCESSORS ${CORVINTA_TEST_ENGINE_THREADS})
  endif()
endfunction()

# A Qt Quick Test executable running the tst_*.qml files of a folder over our QML modules, with
# the singleton TestApp (tests/ui/support) that makes real application types on temporary
# folders, and the application's controls style:
#   corvinta_add_quick_test(ui_shell_test QML_DIR ${CMAKE_CURRENT_SOURCE_DIR} LABEL ui)
# LIBS adds libraries; PLUGINS names further static QML plugins to import.
function(corvinta_add_quick_test name)
  cmake_parse_arguments(ARG "" "QML_DIR;LABEL" "LIBS;PLUGINS;SOURCES;ENV" ${ARGN})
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
  add_test(NAME ${name} COMMAND ${name} -input "${ARG_QML_DIR}")
  set(platform "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABEL STREQUAL "x11")
    set(platform "QT_QPA_PLATFORM=xcb")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300
    ENVIRONMENT "${platform};${ARG_ENV}")
endfunction()
