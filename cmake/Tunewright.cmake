# Helpers that every folder's CMakeLists.txt uses.
#
#   tw_library(NAME [RECURSE] [FILES f...] [EXCLUDE f...] [DEPS lib...])
#     A static library of the folder's *.cpp files and those of its stub/
#     (not *_test.cpp, not *_benchmark.cpp, nothing under a bench/
#     subfolder); with RECURSE, of its subfolders' too. Sources are found
#     again whenever a file is added. FILES names the folder's files of a library that holds only
#     some of them (one layer of a folder that holds two); EXCLUDE leaves
#     those files out of the glob (the other layer's). DEPS name only lower
#     layers: the library graph has no cycle. Headers are included from the
#     repository root: #include "runtime/files.h".
#
#     The folder's *_null.cpp files (with RECURSE, its subfolders' too)
#     are not part of the library: they hold the null implementations of
#     the interfaces the library asks of the layers above, and go into an
#     object library NAME_null that every test program linking NAME links
#     too, so that its calls are answered before a test installs its own.
#
#   tw_tests(NAME [RECURSE] [DEPS lib...])
#     One GoogleTest executable of the folder's *_test.cpp files, each test
#     registered with CTest. Tests run in the build tree with their own
#     settings and data folders, and find the resources through TW_SOURCE_DIR.
#     The files are compiled in batches (a unity build), so the names a test
#     file declares outside functions, in anonymous namespaces too, must
#     differ from those of the other files of its test program.

function(tw_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "FILES;EXCLUDE;DEPS" ${ARGN})
  # Paths relative to the folder, so that the filters below see only the
  # folder's own layout, never where the checkout happens to live.
  if(ARG_FILES)
    set(srcs ${ARG_FILES})
  elseif(ARG_RECURSE)
    file(GLOB_RECURSE srcs RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    # A folder's stub/ holds the stand-ins for its parts that are not built
    # yet; they belong to the folder's library until those parts replace
    # them.
    file(GLOB srcs RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/stub/*.cpp)
  endif()
  # Tests go into the folder's test program and benchmarks into its
  # benchmark programs (tw_benchmark), never into the library.
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "_benchmark\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "(^|/)bench/")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${excluded})
  endforeach()
  set(nulls ${srcs})
  list(FILTER nulls INCLUDE REGEX "_null\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "_null\\.cpp$")
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(NOT srcs)
    # Headers only so far: an empty unit keeps it a static library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// No sources yet.\n")
    set(srcs ${empty})
  endif()
  set(scope PUBLIC)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
  if(nulls)
    list(TRANSFORM nulls PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    add_library(${name}_null OBJECT ${nulls})
    target_link_libraries(${name}_null PUBLIC ${name})
  endif()
endfunction()

# Links into TARGET the null implementations (NAME_null, see tw_library) of
# every library TARGET links, directly or not. Deferred to the end of the
# configuration, when every library is known.
function(tw_link_null_calls target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL tw_link_null_calls_now \"${target}\")")
endfunction()

function(tw_link_null_calls_now target)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen)
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
    if(TARGET ${lib}_null)
      target_link_libraries(${target} PRIVATE ${lib}_null)
    endif()
  endwhile()
endfunction()

function(tw_tests name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  # The AddressSanitizer build makes only the test programs it is asked for.
  if(TW_ASAN AND TW_ASAN_TESTS AND NOT name IN_LIST TW_ASAN_TESTS)
    return()
  endif()
  # The fuzzing build makes only the fuzz targets.
  if(TW_FUZZ)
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
  tw_link_null_calls(${name})
  # Most of a test file's compile time goes to GoogleTest and the standard
  # library: their headers parsed and their templates compiled and described
  # for the debugger, over again in every file. Compiled 16 files to a unit,
  # the test programs take under half the time; larger batches save little
  # more and leave fewer units to share among the cores.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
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
  tw_link_null_calls(${name})
endfunction()
