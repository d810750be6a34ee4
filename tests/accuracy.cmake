# Accuracy: the B-spline coefficient table, the Gaussian pre-filter and the
# end-to-end error on the DIC Challenge Sample 5 pair.
set(VANTREL_DATA_DIR "${PROJECT_SOURCE_DIR}/../shared/data" CACHE PATH
    "Folder holding dic-challenge-sample5/ (tests that need it skip when absent)")

vantrel_test(bspline_table_test SOURCES accuracy/bspline_table_test.cpp LIBS vantrel_filters)
vantrel_test(gaussian_prefilter_test SOURCES accuracy/gaussian_prefilter_test.cpp LIBS vantrel_filters)
vantrel_test(sample5_accuracy_test SOURCES accuracy/sample5_accuracy_test.cpp LIBS vantrel_host)
target_compile_definitions(sample5_accuracy_test PRIVATE
  VANTREL_DATA_DIR="${VANTREL_DATA_DIR}")
vantrel_test(accuracy_series_test SOURCES accuracy/accuracy_series_test.cpp LIBS vantrel_host)
vantrel_test(accuracy_cli_test SOURCES accuracy/accuracy_cli_test.cpp host/cli_run.cpp LIBS vantrel_host)
target_compile_definitions(accuracy_cli_test PRIVATE VANTREL_CLI="$<TARGET_FILE:vantrel_cli>")
add_dependencies(accuracy_cli_test vantrel_cli)
vantrel_test(tracker_prefilter_test SOURCES accuracy/tracker_prefilter_test.cpp LIBS vantrel_host)
