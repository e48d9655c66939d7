# Read by CPack before it packs: the files in the zip carry the build's fixed
# time, written as UTC (a zip holds local times), so that packing the same
# build again with the same toolchain, anywhere, gives the same zip.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUENDERFALL_EPOCH})
set(ENV{TZ} UTC)
# Before the build it runs: a pack that fails leaves neither its zip of an
# earlier pack nor SHA256SUMS, so that nothing stale is left to publish;
# sha256sums.cmake writes SHA256SUMS anew once the zip is made.
file(REMOVE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip
     ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
