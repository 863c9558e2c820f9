# Writes kelvane.pc for the prefix being installed to (run by cmake --install,
# which sets CMAKE_INSTALL_PREFIX; DESTDIR is not part of it). A blank in a
# path is escaped, as pkg-config reads it.
function(kelvane_pc_path out relative)
  if(IS_ABSOLUTE "${relative}")
    set(path "${relative}")
  else()
    set(path "\${prefix}/${relative}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

string(REPLACE " " "\\ " prefix "${CMAKE_INSTALL_PREFIX}")
kelvane_pc_path(libdir "${kelvane_pc_libdir}")
kelvane_pc_path(includedir "${kelvane_pc_includedir}")
string(REPLACE " " "\\ " libdir "${libdir}")
string(REPLACE " " "\\ " includedir "${includedir}")
configure_file("${kelvane_pc_in}" "${kelvane_pc_out}" @ONLY)
