# Helpers that every folder's CMakeLists.txt uses.
#
#   tw_library(NAME [RECURSE] [FILES f...] [EXCLUDE f...] [DEPS lib...])
#     A static library of the folder's *.cpp files (not *_test.cpp); with
#     RECURSE, of its subfolders' too. Sources are found again whenever a file
#     is added. FILES names the folder's files of a library that holds only
#     some of them (one layer of a folder that holds two); EXCLUDE leaves
#     those files out of the glob (the other layer's). DEPS name only lower
#     layers: the library graph has no cycle. Headers are included from the
#     repository root: #include "runtime/files.h".
#
#   tw_tests(NAME [RECURSE] [DEPS lib...])
#     One GoogleTest executable of the folder's *_test.cpp files, each test
#     registered with CTest. Tests run in the build tree with their own
#     settings and data folders, and find the resources through TW_SOURCE_DIR.

function(tw_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "FILES;EXCLUDE;DEPS" ${ARGN})
  if(ARG_FILES)
    list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  elseif(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    # A folder's stub/ holds the stand-ins for its parts that are not built
    # yet; they belong to the folder's library until those parts replace
    # them.
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/stub/*.cpp)
  endif()
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT srcs)
    # Headers only so far: an empty unit keeps it a static library, so that
    # libraries that use each other may link both ways.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// No sources yet.\n")
    set(srcs ${empty})
  endif()
  set(scope PUBLIC)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
endfunction()

function(tw_tests name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  # The AddressSanitizer build makes only the test programs it is asked for.
  if(TW_ASAN AND TW_ASAN_TESTS AND NOT name IN_LIST TW_ASAN_TESTS)
    return()
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TW_HEADLESS=1;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;TMPDIR=${home}/tmp")
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/tmp)
endfunction()

# A benchmark executable (Google Benchmark), built when the library is there,
# never run by the tests.
function(tw_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
