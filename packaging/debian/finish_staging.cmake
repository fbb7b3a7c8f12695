# Run by CPack on the staged package tree, before it is packed: the manual
# pages are compressed as Debian keeps them, and the Debian changelog is added
# beside the copyright.
find_program(VELQO_GZIP gzip REQUIRED)
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
# -n: no name or time stamp inside, so the same input packs the same bytes.
file(GLOB_RECURSE pages ${stage}/share/man/*.1)
foreach(page ${pages})
  execute_process(COMMAND ${VELQO_GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY ${stage}/share/doc/velqo)
execute_process(COMMAND ${VELQO_GZIP} -9nc ${CPACK_VELQO_PACKAGING_DIR}/debian/changelog
                OUTPUT_FILE ${stage}/share/doc/velqo/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
