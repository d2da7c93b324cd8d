#!/usr/bin/env bash
# Runs inside the D-Bus session that test.sh starts: unlocks a key ring, then runs ctest on each
# configuration under Xvfb and prints the closing count of test cases over both.
set -uo pipefail
root=$1
echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null

# attribute <name> <file>: the value of an attribute of the file's <testsuites> element.
attribute() { grep -o -m1 "<testsuites [^>]*" "$2" | grep -o " $1=\"[0-9]*\"" | grep -o '[0-9]*' || echo 0; }

passed=0
failed=0
skipped=0
status=0
for config in dev asan; do
    echo "== tests: $config"
    reports=$(mktemp -d)
    log=$(mktemp)
    # -noreset: an X server resets when its last client leaves, and a window opened during the
    # reset is refused ("x11 not available"), which windows of tests run side by side often meet.
    GTEST_OUTPUT="xml:$reports/" xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$root/build/$config" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
    grep -qE '^[0-9]+% tests passed' "$log" || status=1

    for report in "$reports"/*.xml; do
        [[ -e "$report" ]] || continue
        tests=$(attribute tests "$report")
        failures=$(attribute failures "$report")
        errors=$(attribute errors "$report")
        skips=$(grep -c '<skipped' "$report" || true)
        passed=$((passed + tests - failures - errors - skips))
        failed=$((failed + failures + errors))
        skipped=$((skipped + skips))
    done
    # A suite that died before writing its report still counts as one failure.
    while read -r name; do
        [[ -e "$reports/$name.xml" ]] || failed=$((failed + 1))
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - ([A-Za-z0-9_]+) \(.*\)$/\1/p' "$log")
    # A test that is not a GoogleTest program writes no report: it counts as one case.
    while read -r name; do
        [[ -e "$reports/$name.xml" ]] || passed=$((passed + 1))
    done < <(sed -nE 's/^.*Test +#[0-9]+: ([A-Za-z0-9_]+) \.+ +Passed.*$/\1/p' "$log")
    rm -rf "$reports" "$log"
done
echo "$passed passed, $failed failed, $skipped skipped"
exit $status
