# Fails unless the dynamic symbol table of LIBRARY defines exactly the names
# in EXPECTED (a ;-separated list) and nothing else.
# Usage: cmake -DNM=nm -DLIBRARY=libx.so -DEXPECTED="a;b" -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var NM LIBRARY EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Lines look like "0000000000001234 T name"; the name is the last field.
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND found "${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "unexpected line from ${NM}: '${line}'")
  endif()
endforeach()

set(expected ${EXPECTED})
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  message(FATAL_ERROR "${LIBRARY}: defined dynamic symbols differ from the export list\n"
                      "  unexpected: ${extra}\n  missing: ${missing}")
endif()
message(STATUS "${LIBRARY}: exports exactly ${found}")
