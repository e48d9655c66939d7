# The release zips of a Windows build, made by CPack, and SHA256SUMS beside
# them (doc/release.md): component release, and in the 64-bit build the
# check zip, component check (release/check-zip.cmake).
if(NOT WIN32)
  return()
endif()

# Windows' own line ends, for Notepad; README.txt with the version filled in.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(platform win64)
else()
  set(platform win32)
endif()

# The executable ships as built and tested, or with the Authenticode
# signature committed for this version and processor attached: a build
# input, so that anyone rebuilds the signed executable without the key. One
# that does not fit the build or does not verify fails the build.
set(QUENDERFALL_SIGNATURES ${PROJECT_SOURCE_DIR}/signatures/${PROJECT_VERSION}
    CACHE PATH "The folder of this version's release signatures")
set(signature ${QUENDERFALL_SIGNATURES}/quenderfall-${platform}.p7s)
set(anchors ${QUENDERFALL_SIGNATURES}/anchors.pem)
if(EXISTS ${signature})
  set(shipped_exe ${PROJECT_BINARY_DIR}/signed/quenderfall.exe)
  add_custom_command(
    OUTPUT ${shipped_exe}
    COMMAND ${Python3_EXECUTABLE}
            ${PROJECT_SOURCE_DIR}/release/attach_signature.py
            --exe $<TARGET_FILE:quenderfall> --signature ${signature}
            --anchors ${anchors} --out ${shipped_exe}
            --program "Quenderfall ${PROJECT_VERSION} (${platform})"
    DEPENDS quenderfall ${signature} ${anchors}
            ${PROJECT_SOURCE_DIR}/release/attach_signature.py
    COMMENT "Authenticode signature of quenderfall.exe"
    VERBATIM)
  install(PROGRAMS ${shipped_exe} DESTINATION . COMPONENT release)
  set(QUENDERFALL_SIGNED_TEXT [[
Quenderfall.exe is signed: in Explorer, its Properties show the signature on
the Digital Signatures tab; in PowerShell, "Get-AuthenticodeSignature FILE"
shows it, with Status Valid for an intact file. SHA256SUMS, beside the zips,
lists the SHA-256 of each zip and of the signed Quenderfall.exe in it; in
PowerShell, "Get-FileHash FILE" shows a file's SHA-256. A build of the same
sources with the same toolchain, with the published signature attached,
gives the same bytes.]])
else()
  # No executable signed in an earlier configuration stays where a signed
  # release's would be.
  file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/signed)
  set(shipped_exe $<TARGET_FILE:quenderfall>)
  install(TARGETS quenderfall RUNTIME DESTINATION . COMPONENT release)
  set(QUENDERFALL_SIGNED_TEXT [[
Quenderfall.exe is not signed, so SmartScreen may warn about it, and Smart
App Control or an allow-list policy may block it. SHA256SUMS, beside the
zips, lists the SHA-256 of each zip and of the quenderfall.exe in it: check
your download against it. In PowerShell, "Get-FileHash FILE" shows a file's
SHA-256. A build of the same sources with the same toolchain gives the
same bytes.]])
endif()
# configure_file ends the template's lines as asked, not those of a value.
string(REPLACE "\n" "\r\n" QUENDERFALL_SIGNED_TEXT "${QUENDERFALL_SIGNED_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt README.txt
               @ONLY NEWLINE_STYLE CRLF)

# What quenderfall.exe holds of GCC's and MinGW-w64's run-time libraries,
# read off the map of its link after every link: the notices their terms ask
# for (with Windows' line ends) and the SBOM of the executable that ships,
# dated SOURCE_DATE_EPOCH.
set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(sbom ${PROJECT_BINARY_DIR}/quenderfall.cdx.json)
add_custom_command(
  OUTPUT ${notices} ${sbom}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUENDERFALL_BUILD_EPOCH}
          ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/release/third_party.py
          --map quenderfall.exe=${PROJECT_BINARY_DIR}/quenderfall.map
          --exe ${shipped_exe} --version ${PROJECT_VERSION}
          --platform ${platform} --objdump ${CMAKE_OBJDUMP}
          --notices ${notices} --sbom ${sbom}
  DEPENDS ${shipped_exe} ${PROJECT_SOURCE_DIR}/release/third_party.py
          ${PROJECT_SOURCE_DIR}/release/link_map.py
  COMMENT "Third-party notices and SBOM of quenderfall.exe"
  VERBATIM)
add_custom_target(quenderfall_third_party ALL DEPENDS ${notices} ${sbom})

install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
              ${notices} ${sbom}
        DESTINATION . COMPONENT release)

# The programs of the check zip write link maps, as quenderfall.exe does,
# for the check zip's notices: the 64-bit build's and the 32-bit build's.
foreach(program IN ITEMS quenderfall-check on_desktop sample_wincron
                         quenderfall_window_tests)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE
                        -Wl,-Map=$<TARGET_FILE_DIR:${program}>/${program}.map)
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quenderfall)
# A zip for each component, named here.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL release)
set(CPACK_ARCHIVE_RELEASE_FILE_NAME quenderfall-${PROJECT_VERSION}-${platform})
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND QUENDERFALL_X86_BUILD)
  include(${CMAKE_CURRENT_LIST_DIR}/check-zip.cmake)
endif()
# The files at the top of the zip: Windows' "Extract All" makes the folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The time stamp of every file in the zip, as of the executable's PE header.
set(CPACK_QUENDERFALL_EPOCH ${QUENDERFALL_BUILD_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
# Once a zip is made: root as the owner of its files, then SHA256SUMS.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/normalize-zips.cmake
                             ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)
include(CPack)
