# Client code for Wayland protocols, made from their XML by wayland-scanner:
#   corvinta_add_wayland_protocol(my_target "${xdg_shell_xml}")
# adds <name>-client-protocol.h (on the target's include path, privately) and the protocol's
# interface code to the target's sources.
pkg_check_modules(CORVINTA_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(CORVINTA_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT CORVINTA_WAYLAND_SCANNER)
  find_program(CORVINTA_WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()
pkg_get_variable(CORVINTA_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

# The stable protocols (xdg-shell) come with wayland-protocols; the wlroots ones come, in
# Debian 12, with the Rust crate's source package (librust-wayland-protocols-dev).
file(GLOB CORVINTA_WLR_PROTOCOL_DIRS LIST_DIRECTORIES true
     /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
find_file(CORVINTA_FOREIGN_TOPLEVEL_XML wlr-foreign-toplevel-management-unstable-v1.xml
          PATHS ${CORVINTA_WLR_PROTOCOL_DIRS} NO_DEFAULT_PATH REQUIRED)
find_file(CORVINTA_XDG_SHELL_XML xdg-shell.xml PATHS "${CORVINTA_WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell"
          NO_DEFAULT_PATH REQUIRED)

function(corvinta_add_wayland_protocol target xml)
  get_filename_component(name "${xml}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
  set(header "${dir}/${name}-client-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  add_custom_command(OUTPUT "${header}" "${code}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND "${CORVINTA_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
    COMMAND "${CORVINTA_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
    DEPENDS "${xml}" VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${code}")
  target_include_directories(${target} PRIVATE "${dir}")
  target_link_libraries(${target} PRIVATE PkgConfig::CORVINTA_WAYLAND_CLIENT)
endfunction()
