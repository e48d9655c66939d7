# Read by CPack before it packs: the files in the zip carry the build's fixed
# time, written as UTC (a zip holds local times), so that packing the same
# build again with the same toolchain, anywhere, gives the same zip.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUENDERFALL_EPOCH})
set(ENV{TZ} UTC)
