# Read by CPack before it packs: the files in the zip carry the build's fixed
# time, written as UTC (a zip holds local times), so that packing the same
# build again with the same toolchain, anywhere, gives the same zip.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUENDERFALL_EPOCH})
set(ENV{TZ} UTC)
# Before the build it runs: a pack that fails leaves neither its zips of an
# earlier pack nor SHA256SUMS, so that nothing stale is left to publish;
# sha256sums.cmake writes SHA256SUMS anew once the zips are made.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} component)
  file(REMOVE
       ${CPACK_PACKAGE_DIRECTORY}/${CPACK_ARCHIVE_${component}_FILE_NAME}.zip)
endforeach()
file(REMOVE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
