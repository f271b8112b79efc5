# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/test and scripts/stress-test (sourced, from the top of the source tree): the
# parallel job counts, the release and sanitizer builds, and the environment of a sanitizer run.

# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, as CMake and CTest read them; else one job
# per core.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# Leaks and undefined behaviour fail a test. Leaks inside system libraries we do not own are
# listed in tests/lsan.supp; the list of suppressions used is not printed.
sanitizer_env=(
    ASAN_OPTIONS=detect_leaks=1
    UBSAN_OPTIONS=print_stacktrace=1
    "LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
)

# Our own code builds without a warning: a warning fails the build.
build_release() {
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTAVEX_WERROR=ON \
        >/dev/null
    cmake --build build/release -j "$build_jobs"
}

build_asan() {
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROTAVEX_SANITIZE=ON \
        -DROTAVEX_WERROR=ON >/dev/null
    cmake --build build/asan -j "$build_jobs"
}

# Every test of the release build; further arguments go to ctest.
test_release() {
    ctest --test-dir build/release --output-on-failure -j "$test_jobs" "$@"
}

# The sanitizer build's tests except the end-to-end ones; further arguments go to ctest.
test_asan() {
    env "${sanitizer_env[@]}" \
        ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -LE e2e "$@"
}
