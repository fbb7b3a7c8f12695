# Where `cmake --install BUILD --prefix PREFIX` puts Velqo on Linux. Every path
# is relative to the prefix, and the program finds its module from its own
# folder (../lib/velqo/), so any prefix works.
set(VELQO_INSTALL_MODULE_DIR lib/velqo)
set(VELQO_INSTALL_DOC_DIR share/doc/velqo)
set(VELQO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET velqo)
  install(TARGETS velqo RUNTIME DESTINATION bin)
endif()
# A module is loaded, never run: it is installed without execute bits.
install(TARGETS velqo_plugin LIBRARY DESTINATION ${VELQO_INSTALL_MODULE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# So is the gateway's part, which `velqo serve` loads from beside the module.
if(TARGET velqo_gateway)
  install(TARGETS velqo_gateway LIBRARY DESTINATION ${VELQO_INSTALL_MODULE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${VELQO_LANG_FILES} DESTINATION ${VELQO_INSTALL_MODULE_DIR})
# The marker that tells an installed module from a build: users cannot write
# the module's folder, so its send log goes to each user's state folder.
install(FILES ${VELQO_PACKAGING_DIR}/velqo.installed DESTINATION ${VELQO_INSTALL_MODULE_DIR})

install(FILES ${VELQO_PACKAGING_DIR}/man/velqo.1 DESTINATION share/man/man1)
install(FILES ${VELQO_PACKAGING_DIR}/man/ru/velqo.1 DESTINATION share/man/ru/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VELQO_PACKAGING_DIR}/copyright DESTINATION ${VELQO_INSTALL_DOC_DIR})
install(FILES ${VELQO_PACKAGING_DIR}/bash-completion/velqo DESTINATION share/bash-completion/completions)

# The units name the program by its full path, written when installing
# (packaging/systemd/configure_units.cmake): the retry service and the
# gateway's user unit for each user, the gateway's system unit for the
# machine. None is enabled by installing. The user units go where systemd's
# user manager looks for the prefix, also worked out when installing
# (packaging/systemd/install_user_units.cmake).
set(VELQO_UNIT_STAGE ${PROJECT_BINARY_DIR}/packaging/systemd)
foreach(unit velqo-retry.service velqo-gateway.service system/velqo-gateway.service)
  install(CODE "
    set(VELQO_UNIT_SOURCE \"${VELQO_PACKAGING_DIR}/systemd/${unit}.in\")
    set(VELQO_UNIT_OUTPUT \"${VELQO_UNIT_STAGE}/${unit}\")
  ")
  install(SCRIPT ${VELQO_PACKAGING_DIR}/systemd/configure_units.cmake)
endforeach()
install(CODE "
  set(VELQO_USER_UNITS \"${VELQO_UNIT_STAGE}/velqo-retry.service;${VELQO_PACKAGING_DIR}/systemd/velqo-retry.timer;${VELQO_UNIT_STAGE}/velqo-gateway.service\")
")
install(SCRIPT ${VELQO_PACKAGING_DIR}/systemd/install_user_units.cmake)
install(FILES ${VELQO_UNIT_STAGE}/system/velqo-gateway.service DESTINATION lib/systemd/system)
