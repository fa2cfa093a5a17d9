# Our debug information goes into a .dwo file beside each object instead of into every program
# that links it, and what stays in the objects and programs is compressed: the tests and
# benchmarks each link most of the application, and with the information copied into each one
# a build tree took 10 GB, where a CI machine may have less room. gdb finds the .dwo files
# through the paths in the programs; Valgrind 3.19 cannot read them, so a build to run under it
# turns this off.
option(CORVINTA_SPLIT_DEBUG_INFO "Keep our debug information beside the objects, compressed" ON)
if(CORVINTA_SPLIT_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf> $<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
endif()
