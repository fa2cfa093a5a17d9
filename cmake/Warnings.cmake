# Warnings and Qt's strict defines for our own targets; the engines keep their own and never
# build with -Werror. scripts/test turns CORVINTA_WERROR on, so that a warning of ours fails the
# run rather than piling up. A member that brace initialisations may leave out gets a default
# initialiser of its own ({}), or -Wmissing-field-initializers flags every one of them.
option(CORVINTA_WERROR "Treat the warnings of our own targets as errors" OFF)
function(corvinta_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CORVINTA_PRECOMPILED_HEADERS)
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
  if(CORVINTA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # _REENTRANT as -pthread defines it, on every target: PulseAudio's and PipeWire's flags bring
  # it to those that use them, and targets share precompiled headers only with equal macros.
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS
    QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY _REENTRANT)
  if(CORVINTA_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# One static library per source folder, with its namespaced alias.
#   corvinta_add_library(corvinta_common Corvinta::Common SOURCES ... )
function(corvinta_add_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  corvinta_target_defaults(${name})
  corvinta_precompile_headers(${name} core)
endfunction()

# Adds each listed folder, in the order given: the order is the order of the layers, each using
# only those before it. A listed folder without a CMakeLists.txt stops the configure: a misspelt
# or moved folder would otherwise drop its code or its tests without a word.
function(corvinta_add_layers)
  foreach(dir ${ARGN})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt is missing: "
                          "mend the list of layers in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
