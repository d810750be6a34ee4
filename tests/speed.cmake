# Tests of the speed work: every build of the kernels (baseline x86-64,
# AVX2 with FMA, AVX-512) and both power paths (fast squares and cubes, plain pow)
# give the same bits. These programs link the library objects directly, so
# they can force a build and a power path.
set(SPEED_DIR ${CMAKE_CURRENT_SOURCE_DIR}/speed)

function(speed_test name)
  add_executable(${name} ${ARGN} ${VANTREL_ALL_OBJECTS})
  target_compile_options(${name} PRIVATE ${VANTREL_EXACT_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE GTest::gtest_main OpenMP::OpenMP_CXX)
endfunction()

speed_test(kernel_builds_test ${SPEED_DIR}/kernel_builds_test.cpp)
gtest_discover_tests(kernel_builds_test DISCOVERY_TIMEOUT 60)

# The fast powers against pow on 10^8 operands: label "long", registered
# only with -DVANTREL_LONG_TESTS=ON and left out of scripts/test.sh.
option(VANTREL_LONG_TESTS "Register the long tests (label long)" OFF)
if(VANTREL_LONG_TESTS)
  speed_test(fast_powers_long_test ${SPEED_DIR}/fast_powers_long_test.cpp)
  add_test(NAME fast_powers_long_test COMMAND fast_powers_long_test)
  set_tests_properties(fast_powers_long_test PROPERTIES LABELS long TIMEOUT 1800)
endif()
