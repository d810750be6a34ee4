# Writes OUTPUT, a header defining VANTREL_COMMIT: the git commit SOURCE_DIR
# is checked out at (git describe --always --dirty), "unknown" outside a git
# checkout. Run at every build; the header changes only with the commit.
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND NOT out STREQUAL "")
    set(commit "${out}")
  endif()
endif()
file(WRITE "${OUTPUT}.new" "// Generated at build time by cmake/BuildCommit.cmake.\n#pragma once\n#define VANTREL_COMMIT \"${commit}\"\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
