# Optional sanitizer build: VANTREL_SANITIZE=address,undefined (any list that
# -fsanitize= accepts) instruments every target, the two libraries included.
# The exact arithmetic flags stay on the library objects; sanitizers add
# checks, not value-changing optimisations. Any report stops the program
# (-fno-sanitize-recover=all), so a test that trips one fails.
set(VANTREL_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")

if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()

# The fuzz build (clang): coverage feedback for libFuzzer plus the same two
# sanitizers on every object, the library sources included.
if(VANTREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
