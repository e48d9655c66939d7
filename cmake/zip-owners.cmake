# Run by CPack after it has made a zip, before sha256sums.cmake: the zip
# names the packer's uid and gid as the owner of each file; zip-owners.py
# writes root's there instead, so that the zip does not depend on who packs.
execute_process(
  COMMAND ${CPACK_QUENDERFALL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zip-owners.py
          ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
