#!/usr/bin/env bash
# kernel_objects_test.sh OBJECT...
# A kernel file compiled for an instruction set (NAME_sse2.cpp.o,
# NAME_avx2.cpp.o) defines its kernel and nothing else that the linker
# could share: a weak definition there (an inline function or template of
# another header) might be the copy kept for the whole program, and run
# where the processor lacks the set.
set -u
failures=0 checked=0
for object in "$@"; do
  case $object in *_sse2.cpp.o | *_avx2.cpp.o) ;; *) continue ;; esac
  checked=$((checked + 1))
  # (DW.ref.__gxx_personality_v0 is a pointer to the C++ library's
  # unwinder, the same in every file, not code.)
  shared=$(nm -C "$object" | awk '$2 ~ /^[WVu]$/ && $3 !~ /^DW\.ref\./')
  if [ -n "$shared" ]; then
    echo "FAIL: $(basename "$object") defines what other files may share: $shared"
    failures=$((failures + 1))
  fi
  echo "$(basename "$object"): $(nm -C "$object" | awk '$2 == "T" { $1 = $2 = ""; print }')"
done
[ "$checked" -gt 0 ] || { echo "FAIL: no kernel objects given"; exit 1; }
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
