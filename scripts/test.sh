#!/usr/bin/env bash
# Builds everything and runs every test suite offscreen, then the threaded suites again under the
# thread sanitizer and the suites that read files under the address and undefined-behaviour
# sanitizers (only their test programs are built). Set OSTREL2_SKIP_TSAN=1 or OSTREL2_SKIP_ASAN=1
# to leave out either pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/build.sh" "$root/build-tests" -DOSTREL2_BUILD_TESTS=ON -DOSTREL2_BUILD_BENCH=ON
# Two jobs: only the tests that time nothing run side by side (the others are RUN_SERIAL).
ctest --test-dir "$root/build-tests" --output-on-failure --timeout 900 -j2

if [ "${OSTREL2_SKIP_TSAN:-0}" != "1" ]; then
    "$root/scripts/build.sh" "$root/build-tsan" -DOSTREL2_SANITIZE=thread -DOSTREL2_BUILD_TESTS=ON \
        -DCMAKE_BUILD_TYPE=Debug
    ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 1800 -L threads
fi

if [ "${OSTREL2_SKIP_ASAN:-0}" != "1" ]; then
    cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL2_SANITIZE=address \
        -DOSTREL2_BUILD_TESTS=ON
    cmake --build "$root/build-asan" --parallel "$(nproc)" --target file_reading_tests
    ctest --test-dir "$root/build-asan" --output-on-failure --timeout 1800 -L files
fi
