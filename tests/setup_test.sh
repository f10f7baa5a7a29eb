#!/usr/bin/env bash
# scripts/setup run by a user who is not root and has no sudo, with packages
# missing: one line that names them and the command to run as root, exit 1.
set -euo pipefail
setup=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Every package is missing, the user is not root, and there is no sudo on PATH.
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
chmod +x "$bin/dpkg-query" "$bin/id"
ln -s "$(command -v grep)" "$bin/grep"
status=0
err=$(env -i PATH="$bin" "$(command -v bash)" "$setup" 2>&1 >/dev/null) || status=$?
expected="setup: missing packages: g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev fonts-liberation libssl-dev; install them as root with: apt-get install g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev fonts-liberation libssl-dev"
if [[ $status -ne 1 || $err != "$expected" ]]; then
  echo "exit status $status (want 1), said:" >&2
  printf '%s\n' "$err" >&2
  exit 1
fi
