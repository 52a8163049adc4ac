#!/usr/bin/env bash
# Writes cmake/kwelt_app_startup.order: the application library's functions
# that the terminal runs from process start to its four default charts live,
# which the link lays out first and together (their pages are then few and
# resident; the rest of the code stays on disk until used). It runs the
# start-up benchmark's terminal (BM_KweltProcessFirstFrame/panels:4, on the
# loopback Binance) under valgrind's callgrind and takes every function of
# libkwelt_app.so that executed. Run it again after large changes to the
# start-up; a stale list only lays out less well, the link still succeeds.
# Usage: scripts/startup-code-order.sh [build folder]   (default: build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$root/build/release}
bench=$build/bench/kw_bench
kwelt=$build/bin/kwelt
for program in "$bench" "$kwelt"; do
  if [[ ! -x $program ]]; then
    echo "no $program; build the kw_bench and kwelt targets first" >&2
    exit 1
  fi
done
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/kwelt" <<WRAP
#!/usr/bin/env bash
exec valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
  --dump-line=no --callgrind-out-file=$work/callgrind.%p "$kwelt" "\$@"
WRAP
chmod +x "$work/kwelt"
KW_BENCH_KWELT=$work/kwelt "$bench" --benchmark_filter='KweltProcessFirstFrame/panels:4' >"$work/bench.txt" 2>&1 ||
  { cat "$work/bench.txt" >&2; exit 1; }

# "ob=" names the object of the "fn=" lines that follow; "'2" marks a
# recursion level; names without a symbol are printed as addresses.
awk '/^ob=/ { app = index($0, "libkwelt_app.so") > 0; next }
     /^fn=/ && app { name = substr($0, 4); sub(/ .*/, "", name); sub(/'\''[0-9]+$/, "", name);
                     if (name !~ /^0x/) print name }' "$work"/callgrind.* |
  LC_ALL=C sort -u >"$root/cmake/kwelt_app_startup.order"
echo "$(wc -l <"$root/cmake/kwelt_app_startup.order") functions in cmake/kwelt_app_startup.order"
