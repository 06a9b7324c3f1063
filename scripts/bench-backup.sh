#!/usr/bin/env bash
# Benchmark of the backup server's system backup: fills drive D: of a fresh
# demo machine with about the given size of message files (half of them as
# incompressible as recorded speech, half text), then, side by side in one
# run, times a backup of drives C: and D: to the remote disk through
# rescuvault and `tar | zstd` of the same two drives (zstd with as many
# threads as the backup uses), each twice, the better time kept, and
# prints both throughputs and their ratio. A full system backup (the
# registry and the product database as well) is timed once more for
# information. Not a test; run it on an optimized build.
#   scripts/bench-backup.sh [size in MB, default 512] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
size_mb=${1:-512}
build=${2:-$root/build/release}
for p in svmachine dbsrv7 dbinit brworker rescuvault_bench; do
  [[ -x $build/bin/$p ]] || { echo "missing $build/bin/$p: build first" >&2; exit 2; }
done
command -v zstd >/dev/null || { echo "zstd is missing (scripts/setup.sh)" >&2; exit 2; }

bench_workdir backup

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
"$build/bin/svmachine" database "$root/machines/schemas/03.03.06.02.sql" >/dev/null
bench_start_engine "$build" "$work"

# The message store: 4 MB files, one of speech-like noise, one of text, in turn.
messages=$machine/drives/D/Orvane/Data/Messages
mkdir -p "$messages"
files=$((size_mb / 4))
echo "Generating $files message files of 4 MB on D:"
head -c $((4 << 20)) /dev/urandom >"$work/noise"
# (yes ends on the closed pipe: that is its way)
{ yes 'Mailbox 4711 greeting, class of service 3, delivered 14/12/26 09:05 to extension 2201' || true; } |
  head -c $((4 << 20)) >"$work/text"
for i in $(seq "$files"); do
  if ((i % 2)); then
    head -c $((4 << 20)) /dev/urandom >"$messages/msg$i.vox"
  else
    cp "$work/text" "$messages/msg$i.log"
  fi
done
sync

threads=$(nproc); ((threads > 4)) && threads=4
specs='HKLM\SOFTWARE\Orvane\Base\Backup\Specifications'
specification() {  # registry, database (0 or 1)
  for s in QRASystemBackup WLXSystemBackup; do
    "$build/bin/svmachine" reg add "$specs\\$s" /v Registry /t REG_DWORD /d "$1" /f >/dev/null
    "$build/bin/svmachine" reg add "$specs\\$s" /v Database /t REG_DWORD /d "$2" /f >/dev/null
  done
}
now() { date +%s.%N; }
share=$machine/unc/SVBACKUP/Backups
backup_s() {
  rm -rf "${share:?}"/*
  local out
  out=$("$build/bin/rescuvault_bench" 'SVBACKUP Remote Disk')
  sed -n 's/^seconds=//p' <<<"$out"
}
tar_s() {
  local t0 t1
  t0=$(now)
  tar -C "$machine/drives" -cf - C D | zstd -q -3 -T"$threads" -o "$work/drives.tar.zst" -f
  sync
  t1=$(now)
  echo "$t1 - $t0" | bc
}
best() { if (($(echo "$1 < $2" | bc))); then echo "$1"; else echo "$2"; fi; }

specification 0 0
data_mb=$(du -sm --apparent-size "$machine/drives" | cut -f1)
echo "Backing up drives C: and D: ($data_mb MB), side by side with tar | zstd -T$threads"
tar1=$(tar_s); bk1=$(backup_s); bk2=$(backup_s); tar2=$(tar_s)
tar_best=$(best "$tar1" "$tar2")
bk_best=$(best "$bk1" "$bk2")
archive=$(find "$share" -name '*.tar.zst' | head -1)
specification 1 1
full=$(backup_s)

mbps() { echo "scale=1; $data_mb / $1" | bc; }
printf 'tar | zstd:                %8.2f s  %7.1f MB/s  archive %6d MB\n' "$tar_best" "$(mbps "$tar_best")" \
  "$(du -m "$work/drives.tar.zst" | cut -f1)"
printf 'system backup (drives):    %8.2f s  %7.1f MB/s  archive %6d MB\n' "$bk_best" "$(mbps "$bk_best")" \
  "$(du -m "$archive" | cut -f1)"
printf 'throughput of the backup against tar | zstd: %.2f\n' "$(echo "$tar_best / $bk_best" | bc -l)"
printf 'full system backup (with registry and database): %.2f s\n' "$full"
