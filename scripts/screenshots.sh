#!/usr/bin/env bash
# Makes the pictures of docs/screenshots/ again from the current build: KEO's screens on the
# worked example of keo-sample, evaluated (under Xvfb, scale 1, each window alone), and page 1 of
# an individual result and of a group report printed by keo-batch with the built-in PDF writer.
#
#   scripts/screenshots.sh [BUILD]      BUILD: a configured build folder, default build/
#
# Needs xvfb-run (package xvfb) and pdftoppm (package poppler-utils). The user's own settings,
# printers and databases are not touched: everything runs in a temporary folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$root/docs/screenshots"

cmake --build "$build" --target keo-screenshots keo-sample keo-batch

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/KEO"
mkdir -p "$home" "$work/config/KEO" "$work/run" "$out"
chmod 700 "$work/run"
cp -r "$build/KEO/file" "$home/"
# Settings of their own: the PDF device is the built-in writer, under a name no print queue has.
printf '[Printer]\nPdfDeviceName=KEO PDF\n' > "$work/config/KEO/KEO.ini"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_SCALE_FACTOR=1
unset QT_QPA_PLATFORM

"$build/KEO/keo-sample" example "$home/DB/KEO.db"
batch=("$build/KEO/keo-batch" --home "$home")
# Evaluated first, so that 進捗管理, 合意度分析 and 感度分析 show the example's round.
"${batch[@]}" evaluate --task 1 --all
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tools/keo-screenshots" "$home" "$out" --all

"${batch[@]}" individual --task 1 --evaluator 1
"${batch[@]}" report --task 1 --evaluator 1
# Page 1 of the first document of a kind (the PDF writer's file names sort by time).
page1() {
    local pdf
    pdf="$(find "$home/PDF" -name "* $1 *.pdf" | sort | head -n 1)"
    pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "$out/$2"
    echo "$out/$2.png"
}
page1 個人結果 individual-result-page1
page1 報告作成 group-report-page1
