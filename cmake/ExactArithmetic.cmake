# Flags that keep the libraries' arithmetic exact: every operation rounded on
# its own (no contraction into fused multiply-adds), no value-changing
# optimisations, and pow never folded into multiplications.
set(VANTREL_EXACT_FLAGS -ffp-contract=off -fno-fast-math -fno-builtin-pow)

# Compile options for a library object target: exact arithmetic, position
# independent, hidden by default (the public header marks the exports).
function(vantrel_library_objects target)
  target_compile_options(${target} PRIVATE ${VANTREL_EXACT_FLAGS} -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE VANTREL_BUILDING_LIBRARY)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Configure-time guard: fail when flags that let the compiler change results
# reach the library sources.
function(vantrel_check_exact_arithmetic)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(global "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  foreach(target IN LISTS ARGN)
    get_target_property(opts ${target} COMPILE_OPTIONS)
    set(all "${global} ${opts}")
    foreach(bad -ffast-math -Ofast -funsafe-math-optimizations -ffp-contract=fast
                -fassociative-math -freciprocal-math)
      string(FIND "${all}" "${bad}" hit)
      if(NOT hit EQUAL -1)
        message(FATAL_ERROR "${target}: ${bad} would change the libraries' results")
      endif()
    endforeach()
    if(NOT "${opts}" MATCHES "-ffp-contract=off")
      message(FATAL_ERROR "${target}: -ffp-contract=off is missing")
    endif()
  endforeach()
endfunction()

# Marks an object target as the build of its kernel sources for one
# instruction set (see interpolation/isa.hpp): `avx2` adds AVX2 and FMA
# code generation, `avx512` AVX-512 (F, DQ, BW, VL) on top of those, with
# 512-bit vectors where the compiler finds independent lanes. The
# exact-arithmetic flags stay in force, so the compiler still never fuses a
# multiply and an add on its own.
function(vantrel_isa_build target isa)
  target_compile_definitions(${target} PRIVATE VANTREL_ISA=${isa})
  if(isa STREQUAL "avx2")
    target_compile_options(${target} PRIVATE -mavx2 -mfma)
  elseif(isa STREQUAL "avx512")
    target_compile_options(${target} PRIVATE -mavx2 -mfma -mavx512f -mavx512dq -mavx512bw -mavx512vl
                                             -mprefer-vector-width=512)
  endif()
endfunction()
