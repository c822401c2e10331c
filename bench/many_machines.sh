#!/usr/bin/env bash
# The user guide's many-machines script, as the guide prints it, on ssh
# hosts on this machine (tests/ssh_hosts.py: sshd on loopback ports, their
# logins reading no ~/.bashrc, so this machine's login scripts are not
# counted), against one machine's xargs -P 8 on the same files: one process
# a file (-o) and 13 files a process (-d). The hosts share this machine's
# processors with each other and with the local side. Prints medians, the
# ratios, the cost of one ssh connection and what one connection carries a
# second, for 100 files of 2 s and for 10 files of 60 s, over one host and
# two.
#   bash bench/many_machines.sh WORK BUILD_DIR RUNS
set -euo pipefail
work=$1 build=$2 runs=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s%N; }
seconds_since() { awk -v ns=$(($(now) - $1)) 'BEGIN { printf "%.4f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "many machines: the guide's script on ssh hosts over loopback, biquadwav, 2 sections:"
hosts_dir=$work/hosts
rm -rf "$hosts_dir"
mkdir -p "$hosts_dir"
coproc HOSTS_PROC { python3 "$source_dir/tests/ssh_hosts.py" "$hosts_dir/h" "$build" 2 --plain-login; }
read -r state <&"${HOSTS_PROC[0]}" || state="unavailable: tests/ssh_hosts.py ended"
if [ "$state" != ready ]; then
  echo "skipped: ${state#unavailable: }"
  exit 0
fi
stop_hosts() {  # its stdin ends: it stops the daemons
  local pid=$HOSTS_PROC_PID
  eval "exec ${HOSTS_PROC[1]}>&-"
  wait "$pid" 2>/dev/null || true
}
trap stop_hosts EXIT
export PATH=$hosts_dir/h/bin:$PATH
sed -n '/<!-- snippet: many-machines -->/,/^```$/p' "$source_dir/docs/guide.md" | sed '1,2d;$d' \
  >"$hosts_dir/filter-hosts.sh"

connection=""
for ((r = 0; r < runs; r++)); do
  start=$(now)
  ssh host1 true
  connection+="$(seconds_since "$start") "
done
start=$(now)
head -c 500000000 /dev/zero | ssh host1 'cat >/dev/null'
carried=$(awk -v s="$(seconds_since "$start")" 'BEGIN { printf "%.0f", 500 / s }')
printf 'one ssh connection (ssh host1 true): %.3f s; one connection carries %s MB/s one way\n' \
  "$(echo "$connection" | median)" "$carried"

batch_time() {  # DIR COMMAND...: seconds for COMMAND in DIR, into a new filtered/
  local dir=$1 start
  shift
  rm -rf "$dir/filtered"
  mkdir "$dir/filtered"
  sync
  start=$(now)
  (cd "$dir" && "$@" >/dev/null 2>&1) || echo "many machines: $* failed" >&2
  seconds_since "$start"
}
for shape in "100 2" "10 60"; do
  set -- $shape
  count=$1 length=$2 dir=$hosts_dir/files_$2s
  mkdir -p "$dir"
  "$build/make_example_wav" "$dir/one.wav" "$length"
  for i in $(seq "$count"); do ln -f "$dir/one.wav" "$dir/f$i.wav"; done
  rm "$dir/one.wav"
  cp "$source_dir/examples/lowpass_biquad.txt" "$dir/lowpass.txt"
  per_process=$(((count + 7) / 8))
  two="" one="" by_file="" by_batch=""
  for ((r = 0; r < runs; r++)); do
    two+="$(batch_time "$dir" env HOSTS="host1 host2" bash "$hosts_dir/filter-hosts.sh") "
    one+="$(batch_time "$dir" env HOSTS="host1" bash "$hosts_dir/filter-hosts.sh") "
    by_file+="$(batch_time "$dir" sh -c 'printf "%s\0" *.wav | xargs -0 -P 8 -I{} "$0" --no-window \
      -o filtered/{} lowpass.txt {}' "$build/biquadwav") "
    by_batch+="$(batch_time "$dir" sh -c 'printf "%s\0" *.wav | xargs -0 -n "$1" -P 8 "$0" --no-window \
      -d filtered lowpass.txt' "$build/biquadwav" "$per_process") "
  done
  two=$(echo "$two" | median) one=$(echo "$one" | median)
  by_file=$(echo "$by_file" | median) by_batch=$(echo "$by_batch" | median)
  printf '%d files of %d s: two hosts %.3f s, one host %.3f s; this machine, xargs -P 8: ' \
    "$count" "$length" "$two" "$one"
  printf '%.3f s a file a process (two hosts %sx), %.3f s %d files a process (%sx)\n' \
    "$by_file" "$(ratio "$two" "$by_file")" "$by_batch" "$per_process" "$(ratio "$two" "$by_batch")"
  rm -rf "$dir"
done
echo "(medians of $runs runs, alternating; 'Nx' is the two hosts' time over this machine's)"
