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
# (detail/, and a layer's own parts such as online/accounts/) included.
function(tavro_glob_tree var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(SORT found)
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# tavro_layer(NAME DIR DEPS...): the static library of one layer folder.
# A folder without sources yet makes no library, and its dependents skip it.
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
