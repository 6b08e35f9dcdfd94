# The JSON benchmark (bench/native/json_bench.cpp) reads the tests' sample
# document and measures against RapidJSON (Debian's rapidjson-dev).
if(TAVRO_NATIVE AND TARGET bench_json)
  target_include_directories(bench_json PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  find_path(TAVRO_RAPIDJSON_INCLUDE rapidjson/document.h)
  if(TAVRO_RAPIDJSON_INCLUDE)
    target_include_directories(bench_json SYSTEM PRIVATE ${TAVRO_RAPIDJSON_INCLUDE})
  else()
    target_compile_definitions(bench_json PRIVATE TAVRO_NO_RAPIDJSON)
  endif()
endif()
