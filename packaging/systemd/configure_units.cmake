# Run at install time: writes a unit with the full path of the installed
# program, which is known only now (--prefix may differ from the configured
# prefix). VELQO_UNIT_SOURCE and VELQO_UNIT_OUTPUT are set by the install
# rule before this script runs.
get_filename_component(program "${CMAKE_INSTALL_PREFIX}/bin/velqo" ABSOLUTE)
# systemd reads % as the start of a specifier and splits words at blanks:
# a path that holds either is escaped and quoted.
string(REPLACE "%" "%%" program "${program}")
if(program MATCHES "[ \t\"'\\\\]")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  set(program "\"${program}\"")
endif()
set(VELQO_PROGRAM "${program}")
configure_file("${VELQO_UNIT_SOURCE}" "${VELQO_UNIT_OUTPUT}" @ONLY)
