# llama.cpp (with mtmd) and whisper.cpp, built from the sources scripts/setup lays out under
# .deps/. llama.cpp comes first and brings ggml; whisper.cpp finds that ggml target and uses
# it, so the process holds one ggml. Nothing of their tools, tests or servers is built.
set(CORVINTA_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Where scripts/setup puts the engine sources")
if(NOT EXISTS "${CORVINTA_DEPS_DIR}/llama.cpp/CMakeLists.txt" OR
   NOT EXISTS "${CORVINTA_DEPS_DIR}/whisper.cpp/CMakeLists.txt")
  message(FATAL_ERROR "Engine sources missing under ${CORVINTA_DEPS_DIR}: run scripts/setup first")
endif()
# scripts/setup applies cmake/patches/ to the fetched sources; a tree laid out before a patch
# was added gets it from the next run of scripts/setup.
file(STRINGS "${CORVINTA_DEPS_DIR}/llama.cpp/ggml/src/ggml-vulkan/ggml-vulkan.cpp" _corvinta_patched
     REGEX "older headers \\(Debian 12: 1\\.3\\.239\\) lack it")
if(NOT _corvinta_patched)
  message(FATAL_ERROR "The engine sources under ${CORVINTA_DEPS_DIR} lack cmake/patches/: run scripts/setup")
endif()

# Our own libraries stay static; the engines are shared libraries (a normal variable around
# their add_subdirectory below), because ggml's CPU back end is built in several x86 variants as
# modules that ggml loads at run time, and the modules link libggml-base. One build then runs at
# full speed on an AVX2 laptop and an AVX-512 server and still runs on a processor without AVX2.
# compute::loadEngineBackends() picks the variant; the modules sit beside libggml, in build/bin
# here and in lib/corvinta once installed.
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_BACKEND_DL ON CACHE BOOL "" FORCE)
set(GGML_CPU_ALL_VARIANTS ON CACHE BOOL "" FORCE)
# Never the build machine's own instruction set: the variants cover the processors.
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
# ggml's Vulkan back end, one more module beside the CPU variants (built once, whatever the
# variants): compute::loadEngineBackends() loads it when the machine has a Vulkan loader, and
# compute::chooseModelDevice() decides per model whether a GPU of it is used.
set(GGML_VULKAN ON CACHE BOOL "" FORCE)
# llama.cpp's common library only for the llama-bench comparison in bench/ (never built by default).
set(LLAMA_BUILD_COMMON ON CACHE BOOL "" FORCE)
set(LLAMA_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_APP OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_MTMD ON CACHE BOOL "" FORCE)
set(LLAMA_OPENSSL OFF CACHE BOOL "" FORCE)
set(LLAMA_CURL OFF CACHE BOOL "" FORCE)
set(LLAMA_SUBPROCESS OFF CACHE BOOL "" FORCE)
set(MTMD_VIDEO OFF CACHE BOOL "" FORCE)
set(LLAMA_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)

# The engines keep their own warning levels and are compiled with optimisation even in debug
# and sanitizer builds: their speed matters to every test that loads a model.
# Without debug information: it triples their build time.
foreach(lang C CXX)
  foreach(config DEBUG RELWITHDEBINFO RELEASE MINSIZEREL)
    set(_corvinta_saved_${lang}_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    set(CMAKE_${lang}_FLAGS_${config} "-O2 -DNDEBUG")
  endforeach()
endforeach()
set(BUILD_SHARED_LIBS ON)
set(CORVINTA_ENGINE_LIB_DIR "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CORVINTA_ENGINE_LIB_DIR}")
add_subdirectory("${CORVINTA_DEPS_DIR}/llama.cpp" "${CMAKE_BINARY_DIR}/engines/llama.cpp" EXCLUDE_FROM_ALL SYSTEM)
add_subdirectory("${CORVINTA_DEPS_DIR}/whisper.cpp" "${CMAKE_BINARY_DIR}/engines/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
unset(CMAKE_LIBRARY_OUTPUT_DIRECTORY)
unset(BUILD_SHARED_LIBS)
foreach(lang C CXX)
  foreach(config DEBUG RELWITHDEBINFO RELEASE MINSIZEREL)
    set(CMAKE_${lang}_FLAGS_${config} "${_corvinta_saved_${lang}_${config}}")
  endforeach()
endforeach()

set(CORVINTA_LLAMA_SOURCE_DIR "${CORVINTA_DEPS_DIR}/llama.cpp")
set(CORVINTA_WHISPER_SOURCE_DIR "${CORVINTA_DEPS_DIR}/whisper.cpp")

# The CPU variants shipped: the baseline x86-64 and SSE4.2 (processors without AVX), AVX2 with
# and without AVX-VNNI (laptops and desktops), AVX-512, AVX-512 with VBMI/VNNI, and that with
# BF16. A processor between two of them runs the lower one. ggml declares twice as many (every
# one a dependency of libggml, each about an eighth of llama.cpp's build): the others are left
# as empty modules outside the module folder, so they cost no build time and are never loaded.
# The AMX variant (sapphirerapids) is among them: see EngineBackends.h.
set(CORVINTA_CPU_VARIANTS x64 sse42 haswell alderlake skylakex icelake zen4)
set(CORVINTA_CPU_BACKENDS "")
foreach(backend ${GGML_AVAILABLE_BACKENDS})
  if(NOT backend MATCHES "^ggml-cpu-(.+)$")
    continue()
  endif()
  if(CMAKE_MATCH_1 IN_LIST CORVINTA_CPU_VARIANTS)
    list(APPEND CORVINTA_CPU_BACKENDS ${backend})
  else()
    set_property(TARGET ${backend} PROPERTY SOURCES "${CMAKE_CURRENT_LIST_DIR}/UnusedCpuVariant.c")
    set_property(TARGET ${backend} PROPERTY LINK_LIBRARIES "")
    set_property(TARGET ${backend} PROPERTY LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/engines/unused")
  endif()
endforeach()
list(LENGTH CORVINTA_CPU_VARIANTS _corvinta_wanted)
list(LENGTH CORVINTA_CPU_BACKENDS _corvinta_found)
if(NOT _corvinta_found EQUAL _corvinta_wanted)
  message(FATAL_ERROR "ggml offers CPU variants ${GGML_AVAILABLE_BACKENDS}; wanted ${CORVINTA_CPU_VARIANTS}")
endif()

# Installed layout: bin/corvinta, and the engines with their CPU variants in lib/corvinta,
# found through the executable's run path; the variants are looked for beside libggml.
include(GNUInstallDirs)
set(CORVINTA_ENGINE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/corvinta")
set(_corvinta_engine_libs ggml ggml-base llama mtmd whisper)
set_target_properties(${_corvinta_engine_libs} ${CORVINTA_CPU_BACKENDS} ggml-vulkan PROPERTIES INSTALL_RPATH "$ORIGIN")
# Only the libraries are installed, never the engines' headers.
set_target_properties(${_corvinta_engine_libs} PROPERTIES PUBLIC_HEADER "" PRIVATE_HEADER "")
install(TARGETS ${_corvinta_engine_libs} LIBRARY DESTINATION "${CORVINTA_ENGINE_INSTALL_DIR}" NAMELINK_SKIP)
install(TARGETS ${CORVINTA_CPU_BACKENDS} ggml-vulkan LIBRARY DESTINATION "${CORVINTA_ENGINE_INSTALL_DIR}")
