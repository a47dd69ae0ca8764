#!/usr/bin/env bash
# Sets KEO up (packages, build with warnings as errors) and runs every test headless.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
export CI="${CI:-local}"

# Unformatted C++ fails the run before anything is built.
cd "$root"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
if ! command -v clang-format > /dev/null; then
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q clang-format
fi
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${#sources[@]}" -gt 0 ]; then
    clang-format --dry-run -Werror "${sources[@]}"
fi

"$root/scripts/setup.sh" "$build"

# The real-printer test needs CUPS with its PDF queues; it skips itself where CUPS cannot run.
# The machine's printers are left as they were found: the queues this run adds are removed at the
# end, and a scheduler that was not running is started here and stopped again.
cups_queues=(KEO_PAPER KEO_PDF)
added_queues=()
own_scheduler=""
restore_printers() {
    if [ "${#added_queues[@]}" -gt 0 ]; then
        "$root/scripts/setup-cups.sh" --remove "${added_queues[@]}" || true
    fi
    if [ -n "$own_scheduler" ]; then
        # shellcheck disable=SC2086 # one or more process numbers
        kill $own_scheduler 2>/dev/null || true
        wait 2>/dev/null || true
    fi
}
if [ -x "$root/scripts/setup-cups.sh" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        # Only root can add queues. A queue is the machine's when the running scheduler knows it,
        # or, with no scheduler running, when its configuration has it.
        for queue in "${cups_queues[@]}"; do
            if LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
                lpstat -p "$queue" > /dev/null 2>&1 || added_queues+=("$queue")
            elif ! grep -qs "^<\(Default\)\?Printer $queue>" /etc/cups/printers.conf; then
                added_queues+=("$queue")
            fi
        done
        trap restore_printers EXIT
        if ! LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
            scheduler_was_stopped=yes
            if command -v cupsd > /dev/null; then
                cupsd -f &
                own_scheduler=$!
                for _ in $(seq 50); do
                    LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
                    sleep 0.2
                done
            fi
        fi
    fi
    "$root/scripts/setup-cups.sh" || echo "CUPS could not be set up; the real-printer test will be skipped." >&2
    # Installed and started by the set-up just now: this run's scheduler too.
    if [ -n "${scheduler_was_stopped:-}" ] && [ -z "$own_scheduler" ]; then
        own_scheduler="$(pidof cupsd || true)"
    fi
fi

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
