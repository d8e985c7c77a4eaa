#!/usr/bin/env bash
# server-load: quillow-server running the null Windows-CGI program against
# lighttpd (mod_cgi) running the equivalent standard-CGI null program, under
# wrk on the loopback address with 16 and with 64 connections, beside the
# machine's spawn floor (bench/spawn_floor.cc).
#
#   bench/server_load.sh [BUILD_DIR] [SECONDS] [MAX_PROGRAMS]
#
# BUILD_DIR defaults to build-bench beside bench/, SECONDS (per measured run)
# to 10, MAX_PROGRAMS (quillow-server's --max-programs) to the number of
# processors. QUILLOW_SERVER names another quillow-server binary to measure
# (an older build, for a before-and-after) with the same programs. wrk comes
# from one address with up to 64 connections: the server is given room for
# them (--max-per-address) where it has that limit. Every run is bounded;
# every process started here is stopped by its own id when the script ends.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
seconds=${2:-10}
processors=$(nproc)
max_programs=${3:-$processors}
connections=(16 64)
wrk_threads=4

# The load generator and the reference server come from Debian, like the rest.
"$here/../scripts/ensure-packages" wrk lighttpd curl
for tool in wrk lighttpd curl; do
  command -v "$tool" > /dev/null || { echo "server-load: $tool is missing" >&2; exit 2; }
done
server=${QUILLOW_SERVER:-$build/quillow-server}
for file in "$server" "$build/bench/cgi-win/nullProgram.exe" \
            "$build/bench/cgi-bin/nullCgi.cgi" "$build/bench/spawn-floor"; do
  [[ -x $file ]] || { echo "server-load: $file is missing (build the bench targets)" >&2; exit 2; }
done

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A free port on the loopback address.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # url
  for _ in $(seq 100); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "server-load: no answer from $1" >&2
  exit 1
}

stop() {  # pid
  kill "$1" 2> /dev/null || true
  wait "$1" 2> /dev/null || true
  local kept=()
  for pid in "${started[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
  started=("${kept[@]}")
}

results=()
measure() {  # label connections url
  local line
  line=$(wrk -t "$wrk_threads" -c "$2" -d "${seconds}s" --latency -s "$here/wrk_report.lua" "$3" \
         | grep '^RESULT')
  results+=("$1 $2 ${line#RESULT }")
}

echo "server-load: wrk -t $wrk_threads -d ${seconds}s, GET of the null program; nproc $processors"

# quillow-server with the null Windows-CGI program.
mkdir -p "$work/requests"
per_address=()
if "$server" --help | grep -q -- --max-per-address; then
  per_address=(--max-per-address 1000)
fi
"$server" --programs "$build/bench/cgi-win" --docroot "$build/site/docroot" \
  --drive "C=$build/site/drive-c" --listen 127.0.0.1 --port 0 --max-programs "$max_programs" \
  --tmpdir "$work/requests" "${per_address[@]}" > "$work/quillow.out" 2> "$work/quillow.log" &
quillow_pid=$!
started+=("$quillow_pid")
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/quillow.out" && break
  sleep 0.1
done
quillow_url=$(sed -n 's/^listening on //p' "$work/quillow.out")
[[ -n $quillow_url ]] || { echo "server-load: quillow-server did not start" >&2; exit 1; }
quillow_url="${quillow_url%/}/cgi-win/nullProgram.exe"
wait_for "$quillow_url"

# lighttpd with the null standard-CGI program.
port=$(free_port)
sed -e "s|@PORT@|$port|" -e "s|@DOCROOT@|$build/bench/cgi-bin|" -e "s|@LOGDIR@|$work|" \
  "$here/lighttpd.conf" > "$work/lighttpd.conf"
lighttpd -D -f "$work/lighttpd.conf" > "$work/lighttpd.out" 2>&1 &
lighttpd_pid=$!
started+=("$lighttpd_pid")
lighttpd_url="http://127.0.0.1:$port/nullCgi.cgi"
wait_for "$lighttpd_url"

# Both servers stay up; their runs alternate, so that a drift of the machine
# weighs on both. A short run of each first, not counted, warms them up.
quillow_label="quillow-server(max-programs=$max_programs)"
lighttpd_label="lighttpd(mod_cgi)"
wrk -t "$wrk_threads" -c 16 -d 2s "$quillow_url" > /dev/null
wrk -t "$wrk_threads" -c 16 -d 2s "$lighttpd_url" > /dev/null
for c in "${connections[@]}"; do
  measure "$quillow_label" "$c" "$quillow_url"
  measure "$lighttpd_label" "$c" "$lighttpd_url"
done
stop "$quillow_pid"
stop "$lighttpd_pid"

echo
printf '%-32s %5s %10s %9s %9s %9s %9s %7s %7s\n' server conns "req/s" "p50 ms" "p90 ms" \
  "p99 ms" "max ms" non2xx errors
for result in "${results[@]}"; do
  read -r label c fields <<< "$result"
  declare -A value=()
  for field in $fields; do value[${field%%=*}]=${field#*=}; done
  printf '%-32s %5s %10s %9s %9s %9s %9s %7s %7s\n' "$label" "$c" "${value[rps]}" \
    "${value[p50_ms]}" "${value[p90_ms]}" "${value[p99_ms]}" "${value[max_ms]}" \
    "${value[non2xx]}" "${value[socket_errors]}"
  key=$(echo "${label%%(*}" | tr -c 'a-z0-9\n' '_')
  printf -v "rps_${key}_$c" '%s' "${value[rps]}"
  printf -v "bad_${key}_$c" '%s' "${value[non2xx]}"
  unset value
done

echo
"$build/bench/spawn-floor" --seconds 5 --threads 1 --threads "$max_programs" | tee "$work/floor.out"
floor=$(awk -v t="$max_programs" '$1 == t && NF == 3 && $3 ~ /^[0-9]+$/ {print $3}' "$work/floor.out" \
        | tail -1)

echo
for c in "${connections[@]}"; do
  q_var="rps_quillow_server_$c"
  l_var="rps_lighttpd_$c"
  b_var="bad_quillow_server_$c"
  awk -v c="$c" -v q="${!q_var}" -v l="${!l_var}" -v f="$floor" -v bad="${!b_var}" 'BEGIN {
    ql = q / l; qf = q / f;
    printf "%d connections: quillow-server/lighttpd %.2f (target >= 1.50: %s); " \
           "quillow-server/spawn floor %.2f (target >= 0.80: %s); non-2xx %d (target 0: %s)\n",
           c, ql, (ql >= 1.5) ? "met" : "MISSED", qf, (qf >= 0.8) ? "met" : "MISSED",
           bad, (bad == 0) ? "met" : "MISSED" }'
done
