# The download benchmark's floor for one small file: a bare WinInet client
# built with the same toolchain (bench/download/bare_wininet.cpp).
if(NOT TAVRO_NATIVE)
  add_executable(bench_bare_wininet ${CMAKE_CURRENT_SOURCE_DIR}/download/bare_wininet.cpp)
  target_include_directories(bench_bare_wininet PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(bench_bare_wininet PRIVATE wininet)
endif()
