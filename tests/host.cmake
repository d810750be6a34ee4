# Host layer and the vantrel tool.
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)  # the crafted PNG headers of the tests
vantrel_test(host_prepare_test SOURCES host/host_prepare_test.cpp LIBS vantrel_host)
vantrel_test(host_image_io_test SOURCES host/host_image_io_test.cpp LIBS vantrel_host ZLIB::ZLIB)

# End-to-end runs of the program itself.
vantrel_test(vantrel_cli_test SOURCES host/vantrel_cli_test.cpp host/cli_run.cpp LIBS vantrel_host TIFF::TIFF ZLIB::ZLIB)
target_compile_definitions(vantrel_cli_test PRIVATE VANTREL_CLI="$<TARGET_FILE:vantrel_cli>")
add_dependencies(vantrel_cli_test vantrel_cli)
