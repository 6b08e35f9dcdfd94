# Libraries the program needs only for some actions (the network, the
# certificate and protection calls, the file dialogs) are loaded when first
# called, not at start: under Wine each costs start time and memory, and
# the certificate library brings a TLS stack with it.
#
# tavro_delay_import(<out var> <name>...) sets <out var> to the libraries to
# link in place of <name>...: on mingw, a delay-import library made here
# from the toolchain's import library; elsewhere the names as they are.
function(tavro_delay_import out)
  set(result)
  foreach(name ${ARGN})
    if(NOT MINGW)
      list(APPEND result ${name})
      continue()
    endif()
    set(target tavro_delay_${name})
    if(NOT TARGET ${target})
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
                      OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(folder ${CMAKE_BINARY_DIR}/delay-import)
      set(def ${folder}/${name}.def)
      set(lib ${folder}/lib${name}_delay.a)
      file(MAKE_DIRECTORY ${folder})
      # The exports, from the import library's __imp_ entries.
      execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_lib}
                      OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
      if(NOT nm_result EQUAL 0 OR NOT EXISTS ${import_lib})
        message(FATAL_ERROR "cannot list ${import_lib} for its delay-import library")
      endif()
      string(REGEX MATCHALL "__imp_[A-Za-z0-9_@]+" imports "${symbols}")
      list(REMOVE_DUPLICATES imports)
      list(TRANSFORM imports REPLACE "^__imp_" "")
      set(kill_at)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # 32-bit: the C names carry a leading underscore and the stdcall
        # size; the library exports the plain names.
        list(TRANSFORM imports REPLACE "^_" "")
        set(kill_at --kill-at)
      endif()
      string(REPLACE ";" "\n" exports "${imports}")
      file(WRITE ${def}.new "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")
      execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${def}.new ${def})
      find_program(TAVRO_DLLTOOL NAMES ${TAVRO_TRIPLE}-dlltool dlltool)
      if(NOT TAVRO_DLLTOOL)
        message(FATAL_ERROR "dlltool is needed for the delay-import libraries")
      endif()
      if(NOT EXISTS ${lib} OR ${def} IS_NEWER_THAN ${lib})
        execute_process(COMMAND ${TAVRO_DLLTOOL} --input-def ${def} --dllname ${name}.dll
                                --output-delaylib ${lib} ${kill_at}
                        RESULT_VARIABLE dlltool_result)
        if(NOT dlltool_result EQUAL 0)
          message(FATAL_ERROR "dlltool could not make ${lib}")
        endif()
      endif()
      add_library(${target} STATIC IMPORTED GLOBAL)
      set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${lib})
      # The loader's helper (__delayLoadHelper2) comes from mingwex.
      set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES mingwex kernel32)
    endif()
    list(APPEND result ${target})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
