# The same sources and toolchain give byte-identical Windows programs,
# wherever and whenever they are built (doc/release.md, Reproducible builds).
if(NOT WIN32)
  return()
endif()

# The PE time stamp: the linker writes the time of linking unless
# SOURCE_DATE_EPOCH is set, so every link gets its value at configure time or
# else the release time below, the same in a git checkout and a plain copy.
set(QUENDERFALL_RELEASE_EPOCH 1797292800)  # 2026-12-15 00:00:00 UTC
set(QUENDERFALL_BUILD_EPOCH ${QUENDERFALL_RELEASE_EPOCH})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUENDERFALL_BUILD_EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
set(CMAKE_CXX_LINKER_LAUNCHER
    ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUENDERFALL_BUILD_EPOCH})

# No path of the source or build tree in the code (__FILE__ in assertions).
add_compile_options(
  $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
  $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
