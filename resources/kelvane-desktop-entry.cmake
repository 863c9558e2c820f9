# Writes the desktop entry when installing and installs it, so that Exec=,
# TryExec= and Path= name the prefix given then (cmake --install --prefix P),
# not the one the build was configured with. Run from the install script with
# kelvane_entry_in, kelvane_entry_out, kelvane_bindir, kelvane_datadir,
# PROJECT_DESCRIPTION and PROJECT_VERSION set; file(INSTALL) adds DESTDIR and
# records the file in the install manifest. A prefix with a line break can't
# stand in an entry, and stops the install.

# A string value of the entry: the backslash is the one character escaped.
function(kelvane_entry_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The program as the first word of Exec=: quoted when it holds anything but
# plain path characters, with the quoting's own escapes, and % doubled, before
# the string escaping that every value gets.
function(kelvane_exec_word out path)
  if(path MATCHES "[^A-Za-z0-9/._+,=@:-]")
    string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" path "${path}")
    set(path "\"${path}\"")
  endif()
  string(REPLACE "%" "%%" path "${path}")
  kelvane_entry_string(path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(CMAKE_INSTALL_PREFIX MATCHES "[\r\n]")
  message(FATAL_ERROR "The install prefix holds a line break, which a desktop entry can't hold.")
endif()
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${kelvane_bindir}" kelvane OUTPUT_VARIABLE kelvane_program)
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${kelvane_datadir}" kelvane OUTPUT_VARIABLE kelvane_base_dir)
cmake_path(APPEND CMAKE_INSTALL_PREFIX "${kelvane_datadir}" applications OUTPUT_VARIABLE kelvane_entry_dir)
cmake_path(NORMAL_PATH kelvane_program)
cmake_path(NORMAL_PATH kelvane_base_dir)
cmake_path(NORMAL_PATH kelvane_entry_dir)

kelvane_exec_word(KELVANE_EXEC "${kelvane_program}")
kelvane_entry_string(KELVANE_TRY_EXEC "${kelvane_program}")
kelvane_entry_string(KELVANE_BASE_DIR "${kelvane_base_dir}")
configure_file("${kelvane_entry_in}" "${kelvane_entry_out}" @ONLY)
file(INSTALL DESTINATION "${kelvane_entry_dir}" TYPE FILE FILES "${kelvane_entry_out}")
