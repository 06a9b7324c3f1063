#!/usr/bin/env bash
# Benchmark of the backup server's system backup: fills drive D: of a fresh
# demo machine with about the given size of message files (half of them as
# incompressible as recorded speech, half text), then, side by side in one
# run, times a backup of drives C: and D: to the remote disk through
# rescuvault and `tar | zstd` of the same two drives (zstd with as many
# threads as the backup uses), each twice, the better time kept, and
# prints both throughputs and their ratio. A full system backup (the
# registry and the product database as well) is timed once more for
# information. Not a test; it refuses a tree that is not optimized, and
# fails unless every timed run made its archive.
#   scripts/bench-backup.sh [size in MB, default 512] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
size_mb=${1:-512}
build=${2:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 dbinit brworker rescuvault_bench
command -v zstd >/dev/null || { echo "zstd is missing (scripts/setup.sh)" >&2; exit 2; }

bench_workdir backup
fail() { echo "bench-backup: $*" >&2; exit 1; }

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
share=$machine/unc/SVBACKUP/Backups
# One system backup to the remote disk, in a share emptied first; sets
# `seconds` (as the backup timed itself) and `archive`. A backup that fails
# or leaves no archive ends the benchmark.
backup() {
  rm -rf "${share:?}"/*
  local rc=0
  "$build/bin/rescuvault_bench" 'SVBACKUP Remote Disk' >"$work/backup.out" 2>"$work/backup.err" || rc=$?
  ((rc == 0)) || { cat "$work/backup.err" >&2; fail "the system backup failed (exit code $rc)"; }
  seconds=$(sed -n 's/^seconds=//p' "$work/backup.out")
  [[ $seconds =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "the system backup gave no time (\"$seconds\")"
  archive=$(find "$share" -name '*.tar.zst' | head -1)
  [[ -s $archive ]] || fail "the system backup left no archive in the share"
}
tar_zstd() {
  tar -C "$machine/drives" -cf - C D | zstd -q -3 -T"$threads" -o "$work/drives.tar.zst" -f && sync
}
best() { if (($(echo "$1 < $2" | bc))); then echo "$1"; else echo "$2"; fi; }

specification 0 0
data_mb=$(du -sm --apparent-size "$machine/drives" | cut -f1)
echo "Backing up drives C: and D: ($data_mb MB), side by side with tar | zstd -T$threads"
bench_elapsed tar1 tar_zstd
backup; bk1=$seconds
backup; bk2=$seconds
bench_elapsed tar2 tar_zstd
[[ -s $work/drives.tar.zst ]] || fail "tar | zstd left no archive"
tar_best=$(best "$tar1" "$tar2")
bk_best=$(best "$bk1" "$bk2")
archive_mb=$(du -m "$archive" | cut -f1)  # before the full backup empties the share
specification 1 1
backup; full=$seconds

mbps() { echo "scale=1; $data_mb / $1" | bc; }
printf 'tar | zstd:                %8.2f s  %7.1f MB/s  archive %6d MB\n' "$tar_best" "$(mbps "$tar_best")" \
  "$(du -m "$work/drives.tar.zst" | cut -f1)"
printf 'system backup (drives):    %8.2f s  %7.1f MB/s  archive %6d MB\n' "$bk_best" "$(mbps "$bk_best")" \
  "$archive_mb"
printf 'throughput of the backup against tar | zstd: %.2f\n' "$(echo "$tar_best / $bk_best" | bc -l)"
printf 'full system backup (with registry and database): %.2f s\n' "$full"
