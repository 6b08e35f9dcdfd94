# tavro_glob_sources(VAR DIR [PATTERN...]): the sources of a folder. Folders
# are globbed so adding a file needs no edit of a shared list.
function(tavro_glob_sources var dir)
  set(patterns ${ARGN})
  if(NOT patterns)
    set(patterns *.cpp *.c)
  endif()
  set(out)
  foreach(p ${patterns})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/${p})
    list(APPEND out ${found})
  endforeach()
  list(SORT out)
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# tavro_glob_tree(VAR DIR): every source below a folder, subfolders
# (detail/, and a layer's own parts such as online/accounts/) included,
# but for a testing/ subfolder right under it: that is the layer's
# test-support library (tavro_test_support), never part of the layer.
function(tavro_glob_tree var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(out)
  foreach(f ${found})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(NOT rel MATCHES "^testing/")
      list(APPEND out ${f})
    endif()
  endforeach()
  list(SORT out)
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# tavro_layer(NAME DIR DEPS...): the static library of one layer folder.
# DEPS are the project libraries its sources include directly (and any
# system libraries); scripts/check-layers reads them from this call and
# fails on an include of a library not named here, or a name never
# included. A folder without sources yet makes no library, and its
# dependents skip it.
function(tavro_layer name dir)
  tavro_glob_tree(srcs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  set(deps)
  foreach(d ${ARGN})
    if(TARGET ${d} OR NOT d MATCHES "^tavro_")
      list(APPEND deps ${d})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps})
endfunction()

# tavro_test_support(NAME DIR DEPS...): a library of test hooks (DIR is a
# layer's testing/ folder), declared like a layer. Only test programs and
# benchmarks link it; scripts/check-layers fails when a library of the
# program names it.
function(tavro_test_support name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  list(SORT srcs)
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
