# Each layer of the code base is one static library whose sources are every
# .cpp file under its folder; its tests are every .cpp file under the same
# folder below tests/, built into one test program.

# Every target of ours (layers, tests, test support, benchmarks) builds with
# these warnings through zid_warnings(). With ZID_WERROR they are errors; the
# test script turns that on under CI, so a local build is never stopped by a
# warning in code still in progress.
# gcc's "maybe uninitialized" is left out: at -O2 it reports std::optional
# members of aggregates that are always set (a long-standing false positive);
# clang's uninitialized-use warnings and the sanitizer build cover the ground.
set(ZID_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
option(ZID_WERROR "Treat compiler warnings as errors" OFF)
if(ZID_WERROR)
  list(APPEND ZID_WARNINGS -Werror)
endif()

function(zid_warnings target)
  target_compile_options(${target} PRIVATE ${ZID_WARNINGS})
endfunction()

# zid_layer(<target> <folder below src> [DEPS <targets>...] [EXCLUDE <regex>])
function(zid_layer target folder)
  cmake_parse_arguments(L "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  zid_warnings(${target})
  target_link_libraries(${target} PUBLIC ${L_DEPS})
endfunction()

# zid_layer_tests(<layer target> <folder below tests> [DEPS <targets>...] [EXCLUDE <regex>])
function(zid_layer_tests layer folder)
  cmake_parse_arguments(T "" "EXCLUDE" "DEPS" ${ARGN})
  if(NOT TARGET ${layer})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${T_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  set(exe ${layer}_tests)
  add_executable(${exe} ${sources})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  zid_warnings(${exe})
  target_link_libraries(${exe} PRIVATE ${layer} ${T_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    ZID_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "NO_COLOR=;ZID_TEST=1")
endfunction()
