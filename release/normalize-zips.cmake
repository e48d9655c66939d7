# Run by CPack after it has made a zip, before sha256sums.cmake. The zip
# names the packer's uid and gid as the owner of each file; Debian's
# strip-nondeterminism writes root's there instead, the build's time on
# every file and the files in the order of their names, so that the zip does
# not depend on who packs it. TZ is UTC (cpack-options.cmake).
execute_process(
  COMMAND strip-nondeterminism --type zip
          --timestamp ${CPACK_QUENDERFALL_EPOCH} ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
