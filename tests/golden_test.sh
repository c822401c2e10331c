#!/usr/bin/env bash
# The bundled examples must give exactly these out.wav bytes, on every
# machine and with every compiler flag.
# usage: golden_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_example_wav" example.wav 3

failed=0
check() {  # program coefficients expected-digest
  local status=0
  env -u DISPLAY "$build/$1" "$source/examples/$2" example.wav >/dev/null 2>&1 || status=$?
  local digest
  digest=$(sha256sum out.wav | cut -d' ' -f1)
  if [ "$status" -ne 3 ] || [ "$digest" != "$3" ]; then
    echo "FAIL: $1 $2: status $status, out.wav $digest, expected $3"
    failed=1
  else
    echo "ok: $1 $2"
  fi
}
check biquadwav lowpass_biquad.txt b54089bec77b8785a5be59a4c145cf26d17f025a22735a7bb04cd312365af177
check tapwav lowpass_fir.txt 5424b3fc1822d21c2503434e63f95ee125ec985814af3cbc57f3673697a5bb8e
exit $failed
