# One function shapes every module so that a module folder needs no build
# edits when files are added:
#   <dir>/*.cpp          -> the module library (main.cpp excluded)
#   <dir>/main.cpp       -> the program, when PROGRAM is given
#   <dir>/tests/*.cpp    -> one GoogleTest executable, registered with CTest
#   <dir>/fuzz/*.cpp     -> one fuzz target per file (LLVMFuzzerTestOneInput);
#                           a replay test by default, libFuzzer under KAVRO_LIBFUZZER
#   <dir>/bench/*.cpp    -> one benchmark program per file
#   GUI_TESTS            -> the tests get a QGuiApplication (offscreen under CTest)
#   WIDGET_TESTS         -> the tests get a QApplication for windows (offscreen under CTest)
#
# kavro_module(<target> [SHARED] [GUI_TESTS] [WIDGET_TESTS] [OUTPUT_NAME n] [PROGRAM exe]
#              [DEPS ...] [TEST_DEPS ...] [PROGRAM_DEPS ...])

set(KAVRO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Copies a folder of data files the programs read at run time (clip art, templates, help)
# beside them. A file added to or changed in the folder makes the next build configure again
# and copy it, so a tree built before the change does not keep a stale copy.
#   kavro_copy_folder(<source folder> <destination> [EXCLUDE <glob>...])
function(kavro_copy_folder source destination)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${source}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  set(excluded)
  foreach(glob ${arg_EXCLUDE})
    list(APPEND excluded PATTERN "${glob}" EXCLUDE)
  endforeach()
  file(COPY "${source}/" DESTINATION "${destination}" ${excluded})
endfunction()

# Xlib's headers define macros with everyday names (None, Bool, Status, Always) that
# would break the Qt headers of the files after them in a unity batch, so a source
# that includes them (or the Xvfb test helper, which does) is compiled on its own.
function(kavro_unity_exclude_xlib)
  foreach(f ${ARGN})
    if(f MATCHES "\\.(cpp|c)$")
      file(STRINGS ${f} xlib REGEX "^#include (<X11/|\"platform/media/testing/XvfbDisplay.h\")")
      if(xlib)
        set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

function(kavro_module target)
  cmake_parse_arguments(M "SHARED;GUI_TESTS;WIDGET_TESTS" "OUTPUT_NAME;PROGRAM" "DEPS;TEST_DEPS;PROGRAM_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.qrc)
  file(GLOB hdrs CONFIGURE_DEPENDS ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  kavro_unity_exclude_xlib(${srcs})

  if(srcs)
    if(M_SHARED)
      add_library(${target} SHARED ${srcs} ${hdrs})
    else()
      add_library(${target} STATIC ${srcs} ${hdrs})
    endif()
    target_include_directories(${target} PUBLIC ${KAVRO_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
    if(M_OUTPUT_NAME)
      set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
    endif()
    set(libtarget ${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${KAVRO_ROOT})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
    set(libtarget ${target})
  endif()

  if(M_PROGRAM AND EXISTS ${dir}/main.cpp)
    add_executable(${M_PROGRAM} ${dir}/main.cpp)
    target_link_libraries(${M_PROGRAM} PRIVATE ${libtarget} ${M_PROGRAM_DEPS})
    set_target_properties(${M_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()

  # Fuzz targets
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(f ${fuzzers})
    get_filename_component(name ${f} NAME_WE)
    set(ft fuzz_${name})
    if(KAVRO_LIBFUZZER)
      add_executable(${ft} ${f})
      target_compile_options(${ft} PRIVATE -fsanitize=fuzzer)
      target_link_options(${ft} PRIVATE -fsanitize=fuzzer)
      add_dependencies(kavro_fuzzers ${ft})
    else()
      add_executable(${ft} ${f} ${KAVRO_ROOT}/cmake/FuzzReplayMain.cpp)
      add_test(NAME ${ft}_replay COMMAND ${ft} ${dir}/fuzz/corpus/${name})
      set_tests_properties(${ft}_replay PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    target_link_libraries(${ft} PRIVATE ${libtarget} ${M_TEST_DEPS})
    set_target_properties(${ft} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()

  if(KAVRO_FUZZ)
    return()
  endif()

  # Tests
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests)
    if(M_GUI_TESTS)
      list(APPEND tests ${KAVRO_ROOT}/cmake/GuiTestEnvironment.cpp)
    endif()
    if(M_WIDGET_TESTS)
      list(APPEND tests ${KAVRO_ROOT}/cmake/WidgetTestEnvironment.cpp)
    endif()
    kavro_unity_exclude_xlib(${tests})
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${libtarget} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE KAVRO_TEST_DATA_DIR="${dir}/tests/data"
                               KAVRO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    include(GoogleTest)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()

  # Benchmarks
  if(KAVRO_BENCH AND benchmark_FOUND)
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
    foreach(b ${benches})
      get_filename_component(name ${b} NAME_WE)
      add_executable(bench_${name} ${b})
      target_link_libraries(bench_${name} PRIVATE ${libtarget} ${M_TEST_DEPS} benchmark::benchmark)
      set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    endforeach()
  endif()
endfunction()

if(KAVRO_LIBFUZZER AND NOT TARGET kavro_fuzzers)
  add_custom_target(kavro_fuzzers)
endif()
