# The libFuzzer target of the BMP reader and the picture header check
# (portable code, built like json_fuzz).
add_executable(bmp_fuzz ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz.cpp ${root}/src/imaging/bmp.cpp
  ${root}/src/imaging/picture_check.cpp ${root}/src/imaging/detail/picture_cost.cpp)
target_include_directories(bmp_fuzz PRIVATE ${root}/src)
target_compile_options(bmp_fuzz PRIVATE ${sanitizers} -g -O1 -fno-omit-frame-pointer)
target_link_options(bmp_fuzz PRIVATE ${sanitizers})
# The PNG check unpacks image data with zlib.
target_link_libraries(bmp_fuzz PRIVATE z)
