# The release package of a Windows build: a zip that holds quenderfall.exe,
# README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt and the SBOM
# quenderfall.cdx.json, made by CPack (package presets windows-x64 and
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

# What quenderfall.exe holds of GCC's and MinGW-w64's run-time libraries,
# read off the map of its link after every link: the notices their terms ask
# for (with Windows' line ends) and the SBOM, dated SOURCE_DATE_EPOCH.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(platform win64)
else()
  set(platform win32)
endif()
set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(sbom ${PROJECT_BINARY_DIR}/quenderfall.cdx.json)
add_custom_command(
  OUTPUT ${notices} ${sbom}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUENDERFALL_BUILD_EPOCH}
          ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/third_party.py
          --map ${PROJECT_BINARY_DIR}/quenderfall.map
          --exe $<TARGET_FILE:quenderfall> --version ${PROJECT_VERSION}
          --platform ${platform} --objdump ${CMAKE_OBJDUMP}
          --notices ${notices} --sbom ${sbom}
  DEPENDS quenderfall ${PROJECT_SOURCE_DIR}/scripts/third_party.py
          ${PROJECT_SOURCE_DIR}/scripts/link_map.py
  COMMENT "Third-party notices and SBOM of quenderfall.exe"
  VERBATIM)
add_custom_target(quenderfall_third_party ALL DEPENDS ${notices} ${sbom})

install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
              ${notices} ${sbom}
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quenderfall)
# The files at the top of the zip: Windows' "Extract All" makes the folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The time stamp of every file in the zip, as of the executable's PE header.
set(CPACK_QUENDERFALL_EPOCH ${QUENDERFALL_BUILD_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
# Once a zip is made: root as the owner of its files, then SHA256SUMS.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/normalize-zips.cmake
                             ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)
include(CPack)
