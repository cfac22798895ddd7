# Project-wide compile flags and the helpers every library's CMakeLists.txt uses.

set(AYLLU_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(AYLLU_WERROR)
  list(APPEND AYLLU_WARNINGS -Werror)
endif()

# Every program is linked by lld, which links the test programs and the program in a third of
# the time of the default linker.
set(AYLLU_LLD /usr/bin/ld.lld)  # Debian package lld
if(NOT EXISTS ${AYLLU_LLD})
  message(FATAL_ERROR "${AYLLU_LLD} is missing: install Debian's lld (scripts/install-deps)")
endif()
add_link_options(-fuse-ld=lld)

if(AYLLU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "AYLLU_FUZZ needs clang (CXX=clang++-19)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(AYLLU_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(AYLLU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(AYLLU_SANITIZE STREQUAL "thread")
  set(AYLLU_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
else()
  set(AYLLU_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
endif()

# ayllu_library(<target> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library whose public headers live in include/ beside this CMakeLists.txt.
function(ayllu_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${AYLLU_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# How many test files of a library are compiled as one (see ayllu_test); 1 compiles each on
# its own, as when working on one test file. The cache keeps what was given: every configure
# that does not batch by eight says so, with the way back, so that the test command is not
# left compiling one file at a time unnoticed.
set(AYLLU_LOTE_PRUEBAS 8 CACHE STRING "Test files compiled together as one")
if(NOT AYLLU_LOTE_PRUEBAS STREQUAL "8")
  message(NOTICE "ayllu: test files are compiled ${AYLLU_LOTE_PRUEBAS} at a time "
                 "(AYLLU_LOTE_PRUEBAS); batch them by eight again with: "
                 "cmake -S . -B build -UAYLLU_LOTE_PRUEBAS")
endif()

# Every test program labelled `tsan`, which the ThreadSanitizer build builds and runs (README,
# "Working on the code").
if(NOT AYLLU_FUZZ)
  add_custom_target(tsan_tests)
endif()

# ayllu_test(<target> [EVERY_THREAD_SETTING] [SERIAL] SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable; every TEST becomes a CTest case, carrying the labels given; one
# labelled `tsan` is built by the target `tsan_tests`. With SERIAL its cases run with no other
# case beside them: for a test that measures how long the program takes under a load it makes
# itself.
# Tests run with their source folder as working directory so fixtures can be read by
# relative path. With
# EVERY_THREAD_SETTING each case runs twice, with signature checks on one thread
# (CTest name ending ".hilos1") and on eight (".hilos8"), and both must pass.
function(ayllu_test target)
  if(AYLLU_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "EVERY_THREAD_SETTING;SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if("tsan" IN_LIST ARG_LABELS)
    add_dependencies(tsan_tests ${target})
  endif()
  # Line tables only for the test files themselves (the libraries they test keep their full
  # debugging information): a failure's backtrace keeps its files and lines, and the test
  # files compile a quarter faster.
  target_compile_options(${target} PRIVATE ${AYLLU_WARNINGS} $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Test files are compiled in batches, each batch as one file: most of a test file's cost is
  # the headers it parses and the templates they instantiate, which a batch pays once. A test
  # file keeps its own names in `namespace AYLLU_ARCHIVO_PRUEBA { … }` rather than in an
  # anonymous namespace, which a batch would share: the macro names a namespace of that file
  # alone.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                             UNITY_BUILD_BATCH_SIZE ${AYLLU_LOTE_PRUEBAS}
                                             UNITY_BUILD_UNIQUE_ID AYLLU_ARCHIVO_PRUEBA)
  if(ARG_EVERY_THREAD_SETTING)
    foreach(threads 1 8)
      gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                           DISCOVERY_TIMEOUT 60 TEST_SUFFIX ".hilos${threads}"
                           PROPERTIES ENVIRONMENT "${AYLLU_TEST_ENVIRONMENT}"
                                      ENVIRONMENT_MODIFICATION "AYLLU_HILOS_FIRMA=set:${threads}")
    endforeach()
  else()
    gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                         DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${AYLLU_TEST_ENVIRONMENT}"
                                    LABELS "${ARG_LABELS}"
                                    RUN_SERIAL ${ARG_SERIAL})
  endif()
endfunction()

# ayllu_fuzz(<name> SOURCE <file> LIBS ... [CORPUS <dir>])
# In the normal build the target is linked with a driver that replays every file of
# its corpus folder (a CTest regression case); in the fuzz build it is a libFuzzer
# binary named fuzz_<name>.
function(ayllu_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  set(target fuzz_${name})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(AYLLU_FUZZ)
    add_executable(${target} ${ARG_SOURCE})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    add_dependencies(fuzzers ${target})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${CMAKE_CURRENT_BINARY_DIR}/${target} ${ARG_CORPUS}\n")
  else()
    add_executable(${target} ${ARG_SOURCE})
    target_compile_options(${target} PRIVATE ${AYLLU_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ayllu_fuzz_driver)
    add_test(NAME ${target}.corpus COMMAND ${target} ${ARG_CORPUS})
  endif()
endfunction()

# ayllu_bench(<target> SOURCES ... LIBS ...)
# A Google Benchmark executable. CTest runs each once, briefly, as a smoke test: a benchmark
# with a set number of runs makes `corridas(n)` of them (bench/corridas.h), one in the smoke
# run.
function(ayllu_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${AYLLU_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${target}.smoke COMMAND ${target} --benchmark_min_time=0.001)
  set_tests_properties(${target}.smoke PROPERTIES LABELS bench ENVIRONMENT AYLLU_BANCO_HUMO=1)
endfunction()
