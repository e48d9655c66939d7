# The release package of a Windows build: a zip that holds quenderfall.exe,
# README.txt and LICENSE.txt, made by CPack (package presets windows-x64 and
# windows-x86), with a SHA256SUMS file beside the zips.
if(NOT WIN32)
  return()
endif()

# The executable is linked stripped, and goes in as it is, so the program in
# the zip is byte for byte the one built: for 64-bit Windows the one the
# tests ran under Wine; the 32-bit one is built and packed, but the tests
# do not run it.
install(TARGETS quenderfall RUNTIME DESTINATION .)
# Windows' own line ends, for Notepad; README.txt with the version filled in.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/README.txt README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quenderfall)
# The files at the top of the zip: Windows' "Extract All" makes the folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The time stamp of every file in the zip, as of the executable's PE header.
set(CPACK_QUENDERFALL_EPOCH ${QUENDERFALL_BUILD_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
# Once a zip is made: root as the owner of its files, then SHA256SUMS.
# Only packing needs Python, so a build without it still configures.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_QUENDERFALL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip-owners.cmake
                             ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)
include(CPack)
