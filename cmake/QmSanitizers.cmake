# Instrumented builds: the whole tree under sanitizers (QM_SANITIZE, e.g. "address,undefined"),
# and the libFuzzer targets of fuzz/ (QM_BUILD_FUZZERS), which need clang and every library
# they reach compiled with coverage, so they turn the sanitizers on as well.
set(QM_SANITIZE "" CACHE STRING "Sanitizers for the whole build (e.g. address,undefined)")
option(QM_BUILD_FUZZERS "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(QM_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QM_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT QM_SANITIZE)
    set(QM_SANITIZE address,undefined CACHE STRING "" FORCE)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QM_SANITIZE)
  # Any report ends the program with a failure, so that no test can pass over one.
  add_compile_options(-fsanitize=${QM_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QM_SANITIZE})
endif()

# The sanitizers' runtime lives in the executable; a shared library finds its symbols there
# when it is loaded, so libraries that are linked with every symbol resolved may not be here.
function(qm_allow_sanitizer_symbols directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      target_link_options(${target} PRIVATE -Wl,-z,undefs)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    qm_allow_sanitizer_symbols(${subdirectory})
  endforeach()
endfunction()
