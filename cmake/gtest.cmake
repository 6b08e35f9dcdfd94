# GoogleTest comes from Debian's sources in /usr/src/googletest and is built
# with whatever compiler this project uses (the cross compiler included).
set(TAVRO_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TAVRO_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own sources are plain ASCII; keep our charset flags off them.
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()
include(GoogleTest)

# Every test program's main (tests/test_main.cpp): GoogleTest's, plus the
# exit code recorded for scripts/winerun, and on Windows the strict checks
# (tests/common/strict/: faults Windows would end the program for, and what
# a test leaves behind for the next).
add_library(tavro_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
target_include_directories(tavro_test_main PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tavro_test_main PUBLIC gtest)
if(WIN32)
  target_sources(tavro_test_main PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/common/strict/fault_record.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/strict/imports.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/strict/leftovers.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/strict/live_state.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/strict/naming.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/strict/watched_calls.cpp)
  target_link_libraries(tavro_test_main PUBLIC psapi)
endif()

# tavro_add_test_program(NAME SOURCES... LIBS ... [TIMEOUT s] [INPUT_TESTS pattern...]):
# one test program, whose tests are listed when CTest runs (never at build
# time: that would need Wine).
#
# INPUT_TESTS names (as GoogleTest filters) the tests that use what every
# program on the display shares: the one pointer, the keyboard focus, the
# foreground window, the z-order, the screen's pixels. They hold the CTest
# resource lock "display_input" (and carry that label), so no two of them
# run at once, whatever -j says; the program's other tests run beside
# anything. scripts/test runs the labelled ones one at a time on a display
# of their own: the lock cannot keep other programs' windows, and their
# reports of the pointer, away from a drag or from the pixels a test reads.
function(tavro_add_test_program name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;INPUT_TESTS" ${ARGN})
  # A test starts Wine and its program (and a window test its main window)
  # before it runs: seconds on a quiet machine, a minute and more on a busy
  # one. The limit is there to end a hang, not to time the test.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock tavro_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE TAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Disabled tests are the halves that a test runs in a process of its own
  # (workers, children); they are not tests of their own and CTest never
  # lists them.
  set(not_tests "*.DISABLED_*:DISABLED_*.*")
  if(NOT T_INPUT_TESTS)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 120
      TEST_FILTER "-${not_tests}"
      PROPERTIES TIMEOUT ${T_TIMEOUT})
    return()
  endif()
  list(JOIN T_INPUT_TESTS ":" input_filter)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "-${input_filter}:${not_tests}"
    TEST_LIST ${name}_SHARED_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "${input_filter}"
    TEST_LIST ${name}_INPUT_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT} RESOURCE_LOCK display_input LABELS display_input)
endfunction()
