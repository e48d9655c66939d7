# Run by CPack after it has made its zips: writes SHA256SUMS anew, for every
# zip of this version beside them and each executable in it, by the path it
# has once its zip is unpacked into a folder named after the zip, as
# Windows' "Extract All" does, so that "sha256sum -c SHA256SUMS" checks it.
set(release_dir ${CPACK_PACKAGE_DIRECTORY})
file(GLOB zips
     ${release_dir}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-*.zip)
# The new zips are still in CPack's work folder.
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
  file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
  file(SHA256 ${zip} zip_sum)
  string(APPEND sums "${zip_sum}  ${name}\n")
  file(GLOB_RECURSE exes RELATIVE ${unpacked} ${unpacked}/*.exe)
  list(SORT exes)
  foreach(exe IN LISTS exes)
    file(SHA256 ${unpacked}/${exe} exe_sum)
    string(APPEND sums "${exe_sum}  ${folder}/${exe}\n")
  endforeach()
endforeach()
file(WRITE ${release_dir}/SHA256SUMS "${sums}")
