# vx_test(name SOURCES a_test.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# One gtest program, each test case its own ctest entry.
function(vx_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The discovered tests' properties travel as a flat list, so a property
  # holds one value only: ENVIRONMENT carries the source folder alone, and
  # both folders also reach the program as compile definitions.
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  list(APPEND props ENVIRONMENT "VX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE VX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VX_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# vx_bench(name SOURCES ... LIBS ...): a Google Benchmark program under bench/, never run by ctest.
function(vx_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
