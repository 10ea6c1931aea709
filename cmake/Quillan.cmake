# Shared build rules of the Quillan tree.

# build/bin is a complete program folder: the program, its shared libraries
# and modules, and its data files. Test programs live beside it, not in it.
set(QUILLAN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(QUILLAN_TEST_DIR ${CMAKE_BINARY_DIR}/tests-bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QUILLAN_PROGRAM_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QUILLAN_PROGRAM_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN")

add_compile_options(-Wall -Wextra)
if(QUILLAN_WERROR)
  add_compile_options(-Werror)
endif()
if(QUILLAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
if(QUILLAN_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test)
  set(CMAKE_AUTOMOC ON)
  set(CMAKE_AUTOUIC ON)
  set(CMAKE_AUTORCC ON)
endif()
include(GoogleTest)
enable_testing()

# quillan_library(NAME [SHARED|STATIC|MODULE] SOURCES ... [LIBS ...] [HEADERS dir])
# One target per deliverable. Its public headers live beside it, in
# HEADERS (default: the folder's include/, as quillan/<name>.h); the records
# and codec shared by every module stay in the top-level include/.
function(quillan_library name)
  cmake_parse_arguments(Q "SHARED;STATIC;MODULE" "HEADERS" "SOURCES;LIBS" ${ARGN})
  set(kind SHARED)
  if(Q_STATIC)
    set(kind STATIC)
  elseif(Q_MODULE)
    set(kind MODULE)
  endif()
  add_library(${name} ${kind} ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  if(NOT Q_HEADERS)
    set(Q_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(IS_DIRECTORY ${Q_HEADERS})
    target_include_directories(${name} PUBLIC ${Q_HEADERS})
  endif()
  if(Q_LIBS)
    target_link_libraries(${name} PUBLIC ${Q_LIBS})
  endif()
endfunction()

# quillan_test(NAME LABELS l1 [l2] SOURCES ... [LIBS ...] [GUI])
# A GoogleTest program; every case becomes a CTest test carrying the labels
# (the module's own label first, then its group: geometry, service, program).
# A program whose sources use the test hooks (the allocation fault injector,
# the store's index check) is neither built nor run in a build without them
# (its target stays, for the folder's own settings).
function(quillan_test name)
  cmake_parse_arguments(Q "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT QUILLAN_TEST_HOOKS)
    foreach(src IN LISTS Q_SOURCES)
      file(READ ${src} text)
      if(text MATCHES "AllocationFault|count_allocations|kern_fail_allocation|kern_allocation_count|store_index_fault")
        message(STATUS "${name} is left out: ${src} needs QUILLAN_TEST_HOOKS")
        add_executable(${name} EXCLUDE_FROM_ALL ${Q_SOURCES})
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${Q_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILLAN_TEST_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include
                                             ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET quillan_test_thread_pools)
    target_link_libraries(${name} PRIVATE quillan_test_thread_pools)
  endif()
  set(env "QUILLAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "QUILLAN_PROGRAM_DIR=${QUILLAN_PROGRAM_DIR}"
          "QUILLAN_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(Q_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  # gtest_discover_tests keeps only the first element of a list-valued
  # property (one label, one variable), so labels and environment are set by
  # a file that ctest reads after the tests are known.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS [==[${Q_LABELS}]==] ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# quillan_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program.
function(quillan_bench name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${Q_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
