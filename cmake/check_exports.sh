#!/usr/bin/env bash
# Checks that a shared library exports exactly the names of its export table.
# usage: check_exports.sh <lib.so> <table>
# A class's members ("CName::*", the one wildcard the version script takes)
# excuse every exported member of that class, and must match at least one:
# a class that is gone from the library fails as a missing name does. Every
# other entry is one exact (demangled) name, even where its parameter list
# holds a '*'.
set -euo pipefail
lib=$1 table=$2
want=$(grep -v '^[[:space:]]*#' "$table" | awk 'NF>=2 {$1=""; sub(/^ /,""); sub(/[ \t]+$/,""); print}' | sort -u)
# Defined, global, non-weak-template symbols the library itself provides.
have=$(nm -D --defined-only -C "$lib" | awk '$2 ~ /^[TDBRVW]$/ {$1=""; $2=""; sub(/^  /,""); print}' \
       | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
wildcard='^[A-Za-z_][A-Za-z0-9_]*::\*$'
exact=$(grep -v -E "$wildcard" <<< "$want" || true)
classes=$(grep -E "$wildcard" <<< "$want" | sed 's/::\*$//' || true)
missing=$(comm -23 <(echo "$exact") <(echo "$have") | sed '/^$/d')
# Here-strings, not pipes into an early-exiting grep -q, which would kill
# the writer under pipefail.
members_of() { while read -r sym; do [[ $sym == "$1"::* ]] && echo "$sym"; done <<< "$have"; }
empty=$(while read -r class; do
  [ -z "$class" ] && continue
  [ -n "$(members_of "$class")" ] || echo "$class::*"
done <<< "$classes")
extra=$(comm -13 <(echo "$exact") <(echo "$have") | while read -r sym; do
  [ -z "$sym" ] && continue
  ok=0
  while read -r class; do
    [ -n "$class" ] && [[ $sym == "$class"::* ]] && ok=1 && break
  done <<< "$classes"
  [ $ok = 1 ] || echo "$sym"
done)
status=0
if [ -n "$missing" ]; then echo "not exported but in $table:"; echo "$missing"; status=1; fi
if [ -n "$empty" ]; then echo "no exported member of these classes of $table:"; echo "$empty"; status=1; fi
if [ -n "$extra" ]; then echo "exported but not in $table:"; echo "$extra"; status=1; fi
[ $status = 0 ] && echo "exports of $(basename "$lib") match $(basename "$table")"
exit $status
