# The check zip, packed by the 64-bit build (component check; its layout:
# doc/release.md). The 32-bit programs come from the windows-x86 build tree,
# QUENDERFALL_X86_BUILD, which must be built before this tree packs.
if(NOT TARGET quenderfall_window_tests)
  message(WARNING "No GoogleTest, so no window tests: no check zip is packed.")
  return()
endif()

set(x86_tree ${QUENDERFALL_X86_BUILD})
if(EXISTS ${QUENDERFALL_SIGNATURES}/quenderfall-win32.p7s)
  set(x86_exe ${x86_tree}/signed/quenderfall.exe)
else()
  set(x86_exe ${x86_tree}/quenderfall.exe)
endif()
set(x86_programs ${x86_exe} ${x86_tree}/sample_wincron/sample_wincron.exe
                 ${x86_tree}/tests/wine/quenderfall_window_tests.exe)
# Each program by its path in the zip and the map of its link.
set(check ${PROJECT_BINARY_DIR}/check)
set(maps quenderfall-check.exe=${check}/quenderfall-check.map
         on_desktop.exe=${check}/on_desktop.map)
foreach(processor IN ITEMS x64 x86)
  set(tree ${PROJECT_BINARY_DIR})
  if(processor STREQUAL "x86")
    set(tree ${x86_tree})
  endif()
  list(APPEND maps ${processor}/quenderfall.exe=${tree}/quenderfall.map)
  list(APPEND maps
       ${processor}/sample_wincron.exe=${tree}/sample_wincron/sample_wincron.map
       ${processor}/quenderfall_window_tests.exe=${tree}/tests/wine/quenderfall_window_tests.map)
endforeach()
# What the pack reads, the 32-bit build's files among them.
set(read ${maps})
list(TRANSFORM read REPLACE "^[^=]*=" "")
list(APPEND read ${x86_programs})

configure_file(${PROJECT_SOURCE_DIR}/check/README.txt check/README.txt
               @ONLY NEWLINE_STYLE CRLF)
set(check_notices ${PROJECT_BINARY_DIR}/check/THIRD-PARTY-NOTICES.txt)
set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/release/third_party.py
            --version ${PROJECT_VERSION} --platform check
            --objdump ${CMAKE_OBJDUMP} --notices ${check_notices}
            --built libgtest.a=${QUENDERFALL_GOOGLETEST_DIR})
foreach(map IN LISTS maps)
  list(APPEND command --map ${map})
endforeach()
list(JOIN command "]==] [==[" command)

# At pack time, when the 32-bit build is there to read: its files checked,
# then the notices written from the maps of every program's link.
install(CODE "
set(read [==[${read}]==])
foreach(file IN LISTS read)
  if(NOT EXISTS \${file})
    message(FATAL_ERROR \"No \${file}: the check zip takes the 32-bit \"
                        \"programs from the windows-x86 build tree; build \"
                        \"it first (cmake --build --preset windows-x86).\")
  endif()
endforeach()
execute_process(COMMAND [==[${command}]==] COMMAND_ERROR_IS_FATAL ANY)
" COMPONENT check)

install(TARGETS quenderfall-check on_desktop RUNTIME DESTINATION .
        COMPONENT check)
install(PROGRAMS ${shipped_exe} DESTINATION x64 COMPONENT check)
install(TARGETS sample_wincron quenderfall_window_tests RUNTIME
        DESTINATION x64 COMPONENT check)
install(PROGRAMS ${x86_programs} DESTINATION x86 COMPONENT check)
install(FILES ${PROJECT_BINARY_DIR}/check/README.txt
              ${PROJECT_BINARY_DIR}/LICENSE.txt ${check_notices}
        DESTINATION . COMPONENT check)

list(APPEND CPACK_COMPONENTS_ALL check)
set(CPACK_ARCHIVE_CHECK_FILE_NAME quenderfall-${PROJECT_VERSION}-check)
