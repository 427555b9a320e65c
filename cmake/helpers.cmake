# vx_test(name SOURCES a_test.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# One gtest program, each test case its own ctest entry. With VX_TESTS off
# the target still exists (so a folder may set its properties) but is not
# built and not registered with ctest.
function(vx_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT VX_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vx_fuzz(name SOURCES ... LIBS ... [MAX_LEN n] [SEEDS folder]): a libFuzzer
# program, built only with clang and VX_FUZZ=ON. scripts/fuzz runs every one
# for a bounded time, starting from the seed files in SEEDS (a folder of the
# source tree) when given.
function(vx_fuzz name)
  cmake_parse_arguments(F "" "MAX_LEN;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT VX_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    return()
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(F_SEEDS)
    get_filename_component(F_SEEDS ${F_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    set(F_SEEDS "-")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VX_FUZZ_LINES "$<TARGET_FILE:${name}> ${F_MAX_LEN} ${F_SEEDS}")
  set_property(GLOBAL APPEND PROPERTY VX_FUZZ_TARGETS ${name})
endfunction()

# Called once at the end of the top CMakeLists.txt: writes fuzz-targets.txt
# (program, maximum input length, seed folder per line) and the target
# vx_fuzz_all that builds every fuzz program.
function(vx_fuzz_manifest)
  if(NOT VX_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY VX_FUZZ_LINES)
  get_property(targets GLOBAL PROPERTY VX_FUZZ_TARGETS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
  add_custom_target(vx_fuzz_all DEPENDS ${targets})
endfunction()

# Installing into the package. Each thing users get is installed by one of
# these, called in its own folder's CMakeLists.txt, and has a row in the
# README's table "What the package installs" (package_test checks the Debian
# package against that table, so a deliverable without its row, or a row
# without its install rule, fails). Destinations are those of
# cmake/installdirs.cmake; CPack strips the programs and libraries.
#
#   vx_install_program(target [DESTINATION dir])  <prefix>/bin, or dir
#   vx_install_cups_filter(target)                <cups serverbin>/filter (mode 0755)
#   vx_install_module(target [DESTINATION dir])   a shared library the programs load by
#                                                 path: <product root>/ProductModules, or dir
#   vx_install_library(target)                    a shared library others link or load by
#                                                 name: <libdir>
#   vx_install_desktop_entry(file [AUTOSTART])    <prefix>/share/applications, or with
#                                                 AUTOSTART the session's autostart folder
#   vx_install_sane_backend(target NAME name)     <libdir>/sane/libsane-<name>.so.1 and the
#                                                 dll.d entry that makes SANE load it
#
# Files under the system configuration folder (autostart entries, dll.d
# entries) become the Debian package's conffiles.

# A target the package installs: built by default even where its folder is
# not (tests/ with VX_TESTS off), and before package_test runs.
function(vx_installed_target target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL OFF)
  set_property(GLOBAL APPEND PROPERTY VX_INSTALLED_TARGETS ${target})
endfunction()

function(vx_install_program target)
  cmake_parse_arguments(I "" "DESTINATION" "" ${ARGN})
  if(NOT I_DESTINATION)
    set(I_DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${I_DESTINATION})
  vx_installed_target(${target})
endfunction()

function(vx_install_cups_filter target)
  install(TARGETS ${target} RUNTIME DESTINATION ${VX_CUPS_SERVERBIN}/filter)
  vx_installed_target(${target})
endfunction()

function(vx_install_module target)
  cmake_parse_arguments(I "" "DESTINATION" "" ${ARGN})
  if(NOT I_DESTINATION)
    set(I_DESTINATION ${VX_PRODUCT_ROOT}/ProductModules)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${I_DESTINATION} NAMELINK_SKIP)
  vx_installed_target(${target})
endfunction()

function(vx_install_library target)
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  vx_installed_target(${target})
endfunction()

# Records a file the package installs under the system configuration folder
# (the full path on the target system): package/CMakeLists.txt lists them as
# the Debian package's conffiles.
function(vx_conffile path)
  set_property(GLOBAL APPEND PROPERTY VX_CONFFILES ${path})
endfunction()

function(vx_install_desktop_entry file)
  cmake_parse_arguments(I "AUTOSTART" "" "" ${ARGN})
  get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${file} NAME)
  if(I_AUTOSTART)
    set(dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart)
    vx_conffile(${dir}/${name})
  else()
    set(dir ${CMAKE_INSTALL_FULL_DATADIR}/applications)
  endif()
  install(FILES ${file} DESTINATION ${dir})
endfunction()

function(vx_install_sane_backend target)
  cmake_parse_arguments(I "" "NAME" "" ${ARGN})
  if(NOT I_NAME)
    message(FATAL_ERROR "vx_install_sane_backend(${target}): NAME is required")
  endif()
  # SANE's dll backend loads libsane-<name>.so.1 from its backend folder.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME sane-${I_NAME} VERSION 1.0.0 SOVERSION 1)
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/sane NAMELINK_SKIP)
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/dll.d/${I_NAME})
  file(WRITE ${entry} "${I_NAME}\n")
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/sane.d/dll.d)
  vx_conffile(${CMAKE_INSTALL_FULL_SYSCONFDIR}/sane.d/dll.d/${I_NAME})
  vx_installed_target(${target})
endfunction()

# vx_scanlib(name SOURCES ... [FULL_SOURCES ...] [LIBS ...] [FULL_LIBS ...]
#            [PRIVATE_LIBS ...]): one library of the scanner library, built
# twice from the same sources: `name`, the full build, and `name_lite`, the
# second build without the document-image algorithms (compiled with
# VX_SCANLIB_LITE, without FULL_SOURCES and FULL_LIBS). The lite build links
# the `_lite` twin of every library in LIBS and PRIVATE_LIBS that has one.
function(vx_scanlib name)
  cmake_parse_arguments(S "" "" "SOURCES;FULL_SOURCES;LIBS;FULL_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${S_SOURCES} ${S_FULL_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${S_LIBS} ${S_FULL_LIBS} PRIVATE ${S_PRIVATE_LIBS})
  foreach(kind LIBS PRIVATE_LIBS)
    set(lite_${kind})
    foreach(lib IN LISTS S_${kind})
      if(TARGET ${lib}_lite)
        list(APPEND lite_${kind} ${lib}_lite)
      else()
        list(APPEND lite_${kind} ${lib})
      endif()
    endforeach()
  endforeach()
  add_library(${name}_lite STATIC ${S_SOURCES})
  target_include_directories(${name}_lite PUBLIC ${PROJECT_SOURCE_DIR})
  # PUBLIC: whoever includes the library's headers sees the same classes.
  target_compile_definitions(${name}_lite PUBLIC VX_SCANLIB_LITE)
  target_link_libraries(${name}_lite PUBLIC ${lite_LIBS} PRIVATE ${lite_PRIVATE_LIBS})
endfunction()
