# The C interface of the host layer (libvantrel_host.so).
vantrel_test(host_api_test SOURCES host_api/host_api_test.cpp LIBS vantrel_host_api vantrel_host)

# Its dynamic symbol table is exactly the functions of include/vantrel_host.h.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/vantrel_host.h api_lines REGEX "^VANTREL_HOST_API ")
set(vantrel_host_exports "")
foreach(line IN LISTS api_lines)
  if(line MATCHES "(vantrel_host_[a-z_]+)\\(")
    list(APPEND vantrel_host_exports ${CMAKE_MATCH_1})
  endif()
endforeach()
string(REPLACE ";" "\\;" expected "${vantrel_host_exports}")
add_test(NAME vantrel_host_export_list
         COMMAND ${CMAKE_COMMAND} -DNM=${VANTREL_NM} -DLIBRARY=$<TARGET_FILE:vantrel_host_api>
                 "-DEXPECTED=${expected}" -P ${CMAKE_CURRENT_SOURCE_DIR}/foundation/check_exports.cmake)
