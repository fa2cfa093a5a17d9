# A GoogleTest program whose cases CTest runs one by one, side by side, each as
# "<name>.<Suite>.<Case>" (so `ctest -R <name>` still selects them all):
#   corvinta_add_gtest_per_case(capture_audio_service_test LABEL audio
#     SOURCES AudioRecordingServiceTest.cpp LIBS Corvinta::Capture
#     OWN_SOUND_SERVER "SharedServerTest.*")
# The cases OWN_SOUND_SERVER matches (a GoogleTest filter; "*" for all) play into or record
# from the sinks and sources of the test sound server: each runs on a server of its own made
# like it (CORVINTA_OWN_SOUND_SERVER), so they run side by side. The others make the servers
# they need themselves.
# FIXTURES names CTest fixtures the cases need; with the tiny models each case reserves the
# processors of its engine threads, as corvinta_add_gtest does.
# COSTS gives the cases that take ten seconds or more their cost (see corvinta_add_gtest), each
# `<Suite>.<Case>=<seconds>`.
# The cases are listed when CTest starts (DISCOVERY_MODE PRE_TEST), not at build time.
include(GoogleTest)

function(corvinta_add_gtest_per_case name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;OWN_SOUND_SERVER" "SOURCES;LIBS;FIXTURES;COSTS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "${name}: every test carries a label")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock corvinta_test_main)
  corvinta_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${CORVINTA_TEST_CODE_OPTIONS})
  corvinta_precompile_headers(${name} test)
  set(properties LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if("tiny_models" IN_LIST ARG_FIXTURES)
    list(APPEND properties PROCESSORS ${CORVINTA_TEST_ENGINE_THREADS})
  endif()
  # Listing the cases starts the program: a limit for a machine that is busy, not a margin.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  set(lists ${name}_TESTS)
  if(ARG_OWN_SOUND_SERVER)
    # GoogleTest's discovery starts each case (and the listing) through the target's
    # CROSSCOMPILING_EMULATOR, read when gtest_discover_tests is called: set for the cases on
    # a server of their own, and cleared again.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CORVINTA_OWN_SOUND_SERVER}")
    gtest_discover_tests(${name} TEST_PREFIX "${name}." ${discovery} TEST_FILTER "${ARG_OWN_SOUND_SERVER}"
      TEST_LIST ${name}_TESTS PROPERTIES ${properties})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "")
    if(NOT ARG_OWN_SOUND_SERVER STREQUAL "*")
      gtest_discover_tests(${name} TEST_PREFIX "${name}." ${discovery} TEST_FILTER "-${ARG_OWN_SOUND_SERVER}"
        TEST_LIST ${name}_OTHER_TESTS PROPERTIES ${properties})
      list(APPEND lists ${name}_OTHER_TESTS)
    endif()
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." ${discovery} TEST_LIST ${name}_TESTS
      PROPERTIES ${properties})
  endif()
  if(ARG_FIXTURES OR ARG_COSTS)
    # The discovery splits a list value into further property names: the fixtures are set by
    # a script of their own that CTest runs after the discovery's, on the cases it listed; so
    # are the costs, on the cases that are there.
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake")
    set(body "")
    if(ARG_FIXTURES)
      foreach(list ${lists})
        string(APPEND body "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES FIXTURES_REQUIRED [==[${ARG_FIXTURES}]==])\nendif()\n")
      endforeach()
    endif()
    foreach(cost ${ARG_COSTS})
      if(NOT cost MATCHES "^([^=]+)=([0-9.]+)$")
        message(FATAL_ERROR "${name}: COSTS takes <Suite>.<Case>=<seconds>, not ${cost}")
      endif()
      set(case "${name}.${CMAKE_MATCH_1}")
      foreach(list ${lists})
        string(APPEND body "list(FIND ${list} [==[${case}]==] found)\nif(NOT found EQUAL -1)\n  set_tests_properties([==[${case}]==] PROPERTIES COST ${CMAKE_MATCH_2})\nendif()\n")
      endforeach()
    endforeach()
    file(WRITE "${script}" "${body}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()
