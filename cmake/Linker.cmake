# Everything is linked by LLVM's lld where it is there (scripts/setup installs it): it links one
# of the test programs in a third of the time GNU ld takes, and a build links over a hundred.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CORVINTA_HAVE_LLD)
if(CORVINTA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
