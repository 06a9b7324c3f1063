#!/usr/bin/env bash
# Checks that a shared library exports exactly the names of its export table.
# usage: check_exports.sh <lib.so> <table>
set -euo pipefail
lib=$1 table=$2
want=$(grep -v '^[[:space:]]*#' "$table" | awk 'NF>=2 {$1=""; sub(/^ /,""); print}' | sort -u)
# Defined, global, non-weak-template symbols the library itself provides.
have=$(nm -D --defined-only -C "$lib" | awk '$2 ~ /^[TDBRVW]$/ {$1=""; $2=""; sub(/^  /,""); print}' \
       | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
exact=$(grep -v '\*' <<< "$want" || true)
patterns=$(grep '\*' <<< "$want" || true)
missing=$(comm -23 <(echo "$exact") <(echo "$have") | sed '/^$/d')
# Wildcard entries (C++ classes) are matched as glob patterns. Here-strings,
# not pipes: an early-exiting grep -q would kill the writer under pipefail.
extra=$(comm -13 <(echo "$exact") <(echo "$have") | while read -r sym; do
  [ -z "$sym" ] && continue
  ok=0
  while read -r pat; do
    [ -n "$pat" ] && [[ "$sym" == $pat ]] && ok=1 && break
  done <<< "$patterns"
  [ $ok = 1 ] || echo "$sym"
done)
status=0
if [ -n "$missing" ]; then echo "not exported but in $table:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "exported but not in $table:"; echo "$extra"; status=1; fi
[ $status = 0 ] && echo "exports of $(basename "$lib") match $(basename "$table")"
exit $status
