# Run by CPack after it has made a zip: writes SHA256SUMS beside the zips
# anew, for every zip of this version there (the new one included) and the
# quenderfall.exe in each. An executable is listed by the path it has once
# its zip is unpacked into a folder named after the zip, as Windows' "Extract
# All" does, so that "sha256sum -c SHA256SUMS" checks it there.
set(release_dir ${CPACK_PACKAGE_DIRECTORY})
file(GLOB zips
     ${release_dir}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-*.zip)
# The new zip is still in CPack's work folder.
list(APPEND zips ${CPACK_PACKAGE_FILES})

set(names)
foreach(zip IN LISTS zips)
  get_filename_component(name ${zip} NAME)
  set(path_of_${name} ${zip})
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(sums "")
foreach(name IN LISTS names)
  set(zip ${path_of_${name}})
  get_filename_component(folder ${name} NAME_WLE)
  set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/sha256sums/${folder})
  file(REMOVE_RECURSE ${unpacked})
  file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked}
       PATTERNS quenderfall.exe)
  file(SHA256 ${zip} zip_sum)
  file(SHA256 ${unpacked}/quenderfall.exe exe_sum)
  string(APPEND sums "${zip_sum}  ${name}\n"
                     "${exe_sum}  ${folder}/quenderfall.exe\n")
endforeach()
file(WRITE ${release_dir}/SHA256SUMS "${sums}")
