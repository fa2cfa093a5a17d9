option(CORVINTA_SANITIZE "Build our targets with address and undefined-behaviour sanitizers" OFF)
if(CORVINTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The thread sanitizer on our own targets only (see corvinta_target_defaults): the engines stay
# as they are, so a build takes little more than ours.
option(CORVINTA_SANITIZE_THREAD "Build our targets with the thread sanitizer" OFF)
