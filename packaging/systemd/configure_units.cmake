# Run at install time: writes velqo-retry.service with the full path of the
# installed program, which is known only now (--prefix may differ from the
# configured prefix), and installs both units where systemd's user manager
# looks for units of that prefix. VELQO_UNIT_SOURCE, VELQO_UNIT_TIMER and
# VELQO_UNIT_OUTPUT are set by the install rule before this script runs.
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

# The user manager reads /usr/lib/systemd/user and /usr/local/lib/systemd/user,
# and systemd/user under the user's data folder ($XDG_DATA_HOME, by default
# ~/.local/share) and under each folder of $XDG_DATA_DIRS (by default
# /usr/local/share and /usr/share). Any other prefix is read by no one: the
# units stay in its lib/systemd/user, and each user links them once.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(data_folders "$ENV{XDG_DATA_DIRS}")
if(data_folders STREQUAL "")
  set(data_folders "/usr/local/share:/usr/share")
endif()
string(REPLACE ":" ";" data_folders "${data_folders}")
set(user_data "$ENV{XDG_DATA_HOME}")
if(user_data STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "")
  set(user_data "$ENV{HOME}/.local/share")
endif()
if(NOT user_data STREQUAL "")
  get_filename_component(user_data "${user_data}" ABSOLUTE)
  list(APPEND data_folders "${user_data}")
endif()
set(unit_folder lib/systemd/user)
set(read_by_systemd FALSE)
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(read_by_systemd TRUE)
else()
  foreach(folder IN LISTS data_folders)
    if(NOT folder STREQUAL "" AND "${prefix}/share" STREQUAL "${folder}")
      set(unit_folder share/systemd/user)
      set(read_by_systemd TRUE)
    endif()
  endforeach()
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${unit_folder}" TYPE FILE
     FILES "${VELQO_UNIT_OUTPUT}" "${VELQO_UNIT_TIMER}")
if(NOT read_by_systemd)
  set(units "${prefix}/${unit_folder}")
  message(STATUS "systemd does not look for user units in ${units}; to have the outbox sent again by the "
                 "timer, each user links them once: systemctl --user link '${units}/velqo-retry.service' "
                 "'${units}/velqo-retry.timer'")
endif()
