# Hardening: guard pages, thread safety and replay of the fuzz targets' kept
# inputs (crash regressions and the seed corpus) in the ordinary build.

# Each fuzz target, driven by a plain main over the kept inputs (compiled
# once for all of them).
add_library(fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
foreach(name vantrel point_cubic frame_cubic interpolate2d inv6 inv3)
  add_executable(fuzz_replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp
                 $<TARGET_OBJECTS:fuzz_replay_main>)
  target_link_libraries(fuzz_replay_${name} PRIVATE vantrel OpenMP::OpenMP_CXX)
  target_include_directories(fuzz_replay_${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  add_test(NAME fuzz_replay.${name}
           COMMAND fuzz_replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_regressions/${name}
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
endforeach()

vantrel_test(guard_pages_interpolation_test SOURCES guard_pages_interpolation_test.cpp)
vantrel_test(guard_pages_vantrel_test SOURCES guard_pages_vantrel_test.cpp)
vantrel_test(thread_safety_test SOURCES thread_safety_test.cpp)

# The image readers' target, over the host layer.
add_executable(fuzz_replay_image_reader ${PROJECT_SOURCE_DIR}/fuzz/fuzz_image_reader.cpp
               $<TARGET_OBJECTS:fuzz_replay_main>)
target_link_libraries(fuzz_replay_image_reader PRIVATE vantrel_host)
add_test(NAME fuzz_replay.image_reader
         COMMAND fuzz_replay_image_reader ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_regressions/image_reader
                 ${PROJECT_SOURCE_DIR}/fuzz/corpus/image_reader)
