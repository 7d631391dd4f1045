#!/usr/bin/env bash
# CPU time and resident memory of the running app with the meter window open,
# mono and stereo, each beside a bare JUCE window of the same size that only
# clears an OpenGL 3.2 context at 30 Hz. Runs on a private Xvfb with openbox.
#
# Usage: benchmarks/meter_cpu.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR defaults to build/release (scripts/build.sh), else build.
#   SECONDS is the measured interval per window (default 20), after a 5 s warm-up.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [ -z "$build" ]; then
    if [ -x build/release/Pexal_artefacts/Release/Standalone/Pexal ]; then build=build/release; else build=build; fi
fi
interval=${2:-20}
app="$build/Pexal_artefacts/Release/Standalone/Pexal"
bare="$build/benchmarks/PexalBareGL_artefacts/Release/PexalBareGL"
for f in "$app" "$bare"; do
    [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pexal-bench-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 2560x1600x24 +extension GLX -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
DISPLAY=":$display" openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# A home per app mode: the host shows no muted-input notice; the stereo home
# stores "stereo" as the user's default, so the window opens with two dials.
make_home() {
    local home=$1 stereo=$2
    mkdir -p "$home/.config/Pexal"
    cat >"$home/.config/Pexal.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
    if [ "$stereo" = 1 ]; then
        cat >"$home/.config/Pexal/Pexal.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="stereo" val="1.0"/>
</PROPERTIES>
EOF
    fi
}
make_home "$work/mono" 0
make_home "$work/stereo" 1
mkdir -p "$work/bare"

ticks=$(getconf CLK_TCK)

cpu_ticks() { # utime + stime of the whole process
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

rss_kib() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# measure NAME HOME COMMAND...: prints "NAME cpu_percent rss_mib"
measure() {
    local name=$1 home=$2
    shift 2
    HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY=":$display" JACK_NO_START_SERVER=1 \
        "$@" >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    sleep 5
    kill -0 "$pid" 2>/dev/null || { echo "$name exited early" >&2; cat "$work/$name.log" >&2; exit 1; }
    local t0 t1 s0 s1
    t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
    sleep "$interval"
    t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
    local rss
    rss=$(rss_kib "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v n="$name" -v dt="$((t1 - t0))" -v hz="$ticks" -v s0="$s0" -v s1="$s1" -v rss="$rss" \
        'BEGIN { printf "%s %.3f %.1f\n", n, 100 * dt / hz / (s1 - s0), rss / 1024 }'
}

results=$(
    measure bare_mono "$work/bare" "$bare" 505 321
    measure meter_mono "$work/mono" "$app"
    measure bare_stereo "$work/bare" "$bare" 1011 321
    measure meter_stereo "$work/stereo" "$app"
)

echo "$results" | awk -v interval="$interval" '
    { cpu[$1] = $2; rss[$1] = $3 }
    END {
        printf "CPU over %d s per window (%% of one core) and resident memory\n", interval
        printf "%-14s %8s %10s\n", "window", "cpu %", "RSS MiB"
        for (k in cpu) order[++n] = k
        split("bare_mono meter_mono bare_stereo meter_stereo", names, " ")
        for (i = 1; i <= 4; ++i) printf "%-14s %8.2f %10.1f\n", names[i], cpu[names[i]], rss[names[i]]
        printf "ratio meter/bare, mono:   cpu %.2f  rss %.2f\n", cpu["meter_mono"] / cpu["bare_mono"], rss["meter_mono"] / rss["bare_mono"]
        printf "ratio meter/bare, stereo: cpu %.2f  rss %.2f\n", cpu["meter_stereo"] / cpu["bare_stereo"], rss["meter_stereo"] / rss["bare_stereo"]
    }'
