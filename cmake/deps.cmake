# Third-party libraries linked into tavro_util, all static so that the
# program carries no library file beside its executable.
#
# zlib comes from Debian's mingw-w64 package. minizip (zlib's unzip
# interface) has no mingw build in Debian: scripts/setup unpacks Debian's
# zlib sources into build/deps, and we build its unzip side here.
if(NOT TAVRO_NATIVE)
  # Without this, FindZLIB picks the import library and every program
  # would need zlib1.dll at run time.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)

  set(TAVRO_MINIZIP_DIR ${CMAKE_SOURCE_DIR}/build/deps/minizip CACHE PATH "minizip sources (from zlib's contrib)")
  if(NOT EXISTS ${TAVRO_MINIZIP_DIR}/unzip.c)
    message(FATAL_ERROR "minizip sources are missing in ${TAVRO_MINIZIP_DIR}: run scripts/setup")
  endif()

  add_library(tavro_minizip STATIC
    ${TAVRO_MINIZIP_DIR}/unzip.c
    ${TAVRO_MINIZIP_DIR}/ioapi.c
    ${TAVRO_MINIZIP_DIR}/iowin32.c)
  # SYSTEM: their headers' warnings are not ours to fix.
  target_include_directories(tavro_minizip SYSTEM PUBLIC ${TAVRO_MINIZIP_DIR})
  target_link_libraries(tavro_minizip PUBLIC ZLIB::ZLIB)
  # No archive we read is encrypted; leaving the decryption out keeps
  # a password path that nothing tests out of the program.
  target_compile_definitions(tavro_minizip PRIVATE NOUNCRYPT)
  if(NOT MSVC)
    target_compile_options(tavro_minizip PRIVATE -w)
  endif()

  target_link_libraries(tavro_util PUBLIC tavro_minizip)
endif()
