# The start-up benchmark's floor: a bare window program built with the same
# toolchain as the launcher (bench/startup/floor_window.cpp).
if(NOT TAVRO_NATIVE)
  add_executable(bench_floor_window WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/startup/floor_window.cpp)
  if(MINGW)
    target_link_options(bench_floor_window PRIVATE -municode)
  endif()
endif()
