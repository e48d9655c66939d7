# Read by CPack before it packs: the files in the zip carry the build's fixed
# time, so that packing the same build again gives the same zip.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUENDERFALL_EPOCH})
