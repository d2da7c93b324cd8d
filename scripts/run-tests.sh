#!/usr/bin/env bash
# Runs inside the D-Bus session that test.sh starts: unlocks a key ring, then runs ctest on each
# configuration under Xvfb and prints the closing count of both.
set -uo pipefail
root=$1
echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null

passed=0
failed=0
status=0
for config in dev asan; do
    echo "== tests: $config"
    log=$(mktemp)
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "$root/build/$config" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [[ -z "$summary" ]]; then
        status=1
    else
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
        bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    rm -f "$log"
done
echo "$passed passed, $failed failed"
exit $status
