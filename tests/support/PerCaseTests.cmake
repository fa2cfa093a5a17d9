# A GoogleTest program whose cases CTest runs one by one, side by side, each as
# "<name>.<Suite>.<Case>" (so `ctest -R <name>` still selects them all):
#   corvinta_add_gtest_per_case(capture_audio_service_test LABEL audio
#     SOURCES AudioRecordingServiceTest.cpp LIBS Corvinta::Capture
#     SHARED_SOUND_SERVER "SharedServerTest.*")
# The cases SHARED_SOUND_SERVER matches (a GoogleTest filter) play into or record from the
# shared test sound server: they take turns with every other test that does
# (RESOURCE_LOCK corvinta_sound_server). The others use servers of their own.
# FIXTURES names CTest fixtures the cases need; with the tiny models each case reserves the
# processors of its engine threads, as corvinta_add_gtest does.
# The cases are listed when CTest starts (DISCOVERY_MODE PRE_TEST), not at build time.
include(GoogleTest)

function(corvinta_add_gtest_per_case name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;SHARED_SOUND_SERVER" "SOURCES;LIBS;FIXTURES" ${ARGN})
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
  set(properties LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_FIXTURES)
    # A list value would be split into further property names here: the fixtures are joined.
    string(REPLACE ";" "\\;" fixtures "${ARG_FIXTURES}")
    list(APPEND properties FIXTURES_REQUIRED "${fixtures}")
    if("tiny_models" IN_LIST ARG_FIXTURES)
      list(APPEND properties PROCESSORS ${CORVINTA_TEST_ENGINE_THREADS})
    endif()
  endif()
  # Listing the cases starts the program: a limit for a machine that is busy, not a margin.
  set(discovery TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  if(ARG_SHARED_SOUND_SERVER)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_SHARED_SOUND_SERVER}"
      PROPERTIES ${properties} RESOURCE_LOCK corvinta_sound_server)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${ARG_SHARED_SOUND_SERVER}"
      PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties})
  endif()
endfunction()
