# Tests of the foundation: the solvers, the bicubic cell, the coefficient
# table, batch interpolation, the export lists and the exact-arithmetic
# flags.
set(FOUNDATION_DIR ${CMAKE_CURRENT_SOURCE_DIR}/foundation)

# A foundation test program. Its slow references must round like the
# libraries do, so it is compiled with the same exact-arithmetic flags.
function(foundation_test name)
  vantrel_test(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${VANTREL_EXACT_FLAGS})
  target_include_directories(${name} PRIVATE ${FOUNDATION_DIR} ${PROJECT_SOURCE_DIR})
endfunction()

foundation_test(six_solver_test SOURCES ${FOUNDATION_DIR}/six_solver_test.cpp)
foundation_test(three_solver_test SOURCES ${FOUNDATION_DIR}/three_solver_test.cpp)
foundation_test(bicubic_matrix_test SOURCES ${FOUNDATION_DIR}/bicubic_matrix_test.cpp)
foundation_test(point_cubic_test SOURCES ${FOUNDATION_DIR}/point_cubic_test.cpp)
foundation_test(frame_cubic_test SOURCES ${FOUNDATION_DIR}/frame_cubic_test.cpp
                LIBS OpenMP::OpenMP_CXX)
foundation_test(batch_interpolation_test SOURCES ${FOUNDATION_DIR}/batch_interpolation_test.cpp LIBS OpenMP::OpenMP_CXX)

foundation_test(library_exports_test SOURCES ${FOUNDATION_DIR}/library_exports_test.cpp LIBS ${CMAKE_DL_LIBS})
target_compile_definitions(library_exports_test PRIVATE
  VANTREL_LIBRARY_PATH="$<TARGET_FILE:vantrel>"
  SORVEL_LIBRARY_PATH="$<TARGET_FILE:sorvel>")
add_dependencies(library_exports_test sorvel)

# Exact dynamic symbol tables of both libraries.
find_program(VANTREL_NM NAMES nm REQUIRED)
set(vantrel_exports vantrel interpolate2d interpolate_frame_cubic interpolate_point_cubic
    inv2x3 inv36 inv3x3 inv6x6)
set(sorvel_exports interpolate2d interpolate_frame_cubic interpolate_point_cubic)
foreach(lib vantrel sorvel)
  string(REPLACE ";" "\\;" expected "${${lib}_exports}")
  add_test(NAME ${lib}_export_list
           COMMAND ${CMAKE_COMMAND} -DNM=${VANTREL_NM} -DLIBRARY=$<TARGET_FILE:${lib}>
                   "-DEXPECTED=${expected}" -P ${FOUNDATION_DIR}/check_exports.cmake)
endforeach()

# Every library source compiled with the exact-arithmetic flags.
add_test(NAME exact_arithmetic_flags
         COMMAND ${CMAKE_COMMAND} -DCOMPILE_COMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${FOUNDATION_DIR}/check_exact_flags.cmake)
