# llama.cpp (with mtmd) and whisper.cpp, built from the sources scripts/setup lays out under
# .deps/. llama.cpp comes first and brings ggml; whisper.cpp finds that ggml target and uses
# it, so the process holds one ggml. Nothing of their tools, tests or servers is built.
set(CORVINTA_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Where scripts/setup puts the engine sources")
if(NOT EXISTS "${CORVINTA_DEPS_DIR}/llama.cpp/CMakeLists.txt" OR
   NOT EXISTS "${CORVINTA_DEPS_DIR}/whisper.cpp/CMakeLists.txt")
  message(FATAL_ERROR "Engine sources missing under ${CORVINTA_DEPS_DIR}: run scripts/setup first")
endif()

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
# A native build enables AMX kernels on CPUs that report AMX, and quantised models then crash.
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_AVX ON CACHE BOOL "" FORCE)
set(GGML_AVX2 ON CACHE BOOL "" FORCE)
set(GGML_FMA ON CACHE BOOL "" FORCE)
set(GGML_F16C ON CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(LLAMA_BUILD_COMMON OFF CACHE BOOL "" FORCE)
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
add_subdirectory("${CORVINTA_DEPS_DIR}/llama.cpp" "${CMAKE_BINARY_DIR}/engines/llama.cpp" EXCLUDE_FROM_ALL SYSTEM)
add_subdirectory("${CORVINTA_DEPS_DIR}/whisper.cpp" "${CMAKE_BINARY_DIR}/engines/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
foreach(lang C CXX)
  foreach(config DEBUG RELWITHDEBINFO RELEASE MINSIZEREL)
    set(CMAKE_${lang}_FLAGS_${config} "${_corvinta_saved_${lang}_${config}}")
  endforeach()
endforeach()

set(CORVINTA_ENGINE_LIB_DIR "${CMAKE_BINARY_DIR}/bin")
set(CORVINTA_LLAMA_SOURCE_DIR "${CORVINTA_DEPS_DIR}/llama.cpp")
set(CORVINTA_WHISPER_SOURCE_DIR "${CORVINTA_DEPS_DIR}/whisper.cpp")
