# Shared by scripts/test --sanitize and scripts/fuzz (sourced, with $root set): the build under
# AddressSanitizer and UndefinedBehaviorSanitizer with clang, in build/asan, which holds the
# current generation's tests and the fuzz targets, and the settings that make any report fail.

qm_sanitized_dir="$root/build/asan"

# Configures build/asan: current generation, tests and fuzz targets, no benchmarks.
qm_configure_sanitized() {
  cmake -S "$root" -B "$qm_sanitized_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DQM_FRAMEWORK_GENERATION=2 -DQM_BUILD_BENCHMARKS=OFF -DQM_BUILD_FUZZERS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
}

# Every report ends the program with a failure. Leaks are checked; only leaks inside the
# system's libraries (Qt, fontconfig, ...) are suppressed, by the list kept beside the tests.
qm_sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:allocator_may_return_null=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:report_error_type=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"
  export QT_QPA_PLATFORM=offscreen
}
