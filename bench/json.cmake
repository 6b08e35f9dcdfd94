# The JSON benchmark (bench/native/json_bench.cpp) reads the tests' sample
# documents and measures against RapidJSON (Debian's rapidjson-dev,
# header-only). It is built for the host and for Windows, where fresh heap
# memory costs much more (bench/run-json --wine).
if(NOT TAVRO_NATIVE AND NOT TARGET bench_json)
  add_executable(bench_json ${CMAKE_CURRENT_SOURCE_DIR}/native/json_bench.cpp)
  target_link_libraries(bench_json PRIVATE tavro_json)
  # GCC 12 warns falsely about the samples' string joins (-Wrestrict).
  target_compile_options(bench_json PRIVATE -Wno-restrict)
endif()
if(TARGET bench_json)
  target_include_directories(bench_json PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  find_path(TAVRO_RAPIDJSON_INCLUDE rapidjson/document.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(TAVRO_RAPIDJSON_INCLUDE AND NOT TAVRO_NATIVE)
    # Only RapidJSON's own folder, never the host's other headers, is shown
    # to the cross compiler.
    set(rapidjson_only ${CMAKE_BINARY_DIR}/bench-rapidjson-include)
    file(MAKE_DIRECTORY ${rapidjson_only})
    file(CREATE_LINK ${TAVRO_RAPIDJSON_INCLUDE}/rapidjson ${rapidjson_only}/rapidjson SYMBOLIC)
    target_include_directories(bench_json SYSTEM PRIVATE ${rapidjson_only})
  elseif(TAVRO_RAPIDJSON_INCLUDE)
    target_include_directories(bench_json SYSTEM PRIVATE ${TAVRO_RAPIDJSON_INCLUDE})
  else()
    target_compile_definitions(bench_json PRIVATE TAVRO_NO_RAPIDJSON)
  endif()
endif()
