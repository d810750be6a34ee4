# Tests of the correlation engine (vantrel): records, per-point flow, search,
# refinement, sampling, traces and determinism.
vantrel_test(engine_flow_tests SOURCES
  engine/records_test.cpp
  engine/flow_test.cpp
  engine/search_test.cpp
  engine/trace_test.cpp)
vantrel_test(engine_accuracy_tests SOURCES
  engine/recovery_test.cpp
  engine/determinism_test.cpp
  engine/slow_reference_test.cpp)
vantrel_test(engine_limits_tests SOURCES
  engine/limits_test.cpp)
vantrel_test(engine_search_bound_tests SOURCES
  engine/search_bound_test.cpp)
