#!/usr/bin/env bash
# scripts/setup run against stand-ins: dpkg-query answers from a list of
# installed packages, apt-get logs its arguments and adds what it installs to
# that list, sudo logs and runs the rest, id -u says who we are. Each case
# gives the whole stdout, stderr, exit status and log of commands.
#   usage: setup_test.sh PATH/TO/scripts/setup
set -u
setup=${1:?usage: setup_test.sh SETUP}
work=$(mktemp -d "${TMPDIR:-/tmp}/setup_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/scripts" "$work/bin" "$work/bare"
cp "$setup" "$work/scripts/setup"
cat >"$work/scripts/packages" <<'EOF'
# a fixture list
build     a-dev       # the build
sanitize  b           # asan

tests     c
EOF

cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
for p; do :; done
grep -qx "\$p" "$work/installed" || exit 1
printf installed
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$work/log"
[ -f "$work/apt-fails-\$4" ] && exit 100
[ "\$4" = install ] || exit 0
[ -f "$work/apt-forgets" ] && exit 0
for p; do case \$p in -*|install) ;; *) echo "\$p" >>"$work/installed" ;; esac; done
EOF
cat >"$work/bin/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >>"$work/log"
if [ "\$1" = -n ]; then shift; [ -f "$work/sudo-ok" ] || exit 1; fi
exec "\$@"
EOF
cat >"$work/bin/id" <<EOF
#!/bin/sh
cat "$work/uid"
EOF
chmod +x "$work/bin"/*
cp "$work/bin/id" "$work/bare/id"
ln -s "$(command -v dirname)" "$work/bare/dirname"

# check NAME STATUS STDOUT STDERR LOG -- ARGS...
# State for the case: $uid, $installed (one per line), $flags (files to create),
# $path, $env (extra VAR=VALUE words) and $tty (yes: run on a terminal, with
# stderr into stdout).
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4 want_log=$5
  shift 6
  rm -f "$work/log" "$work/sudo-ok" "$work/apt-fails-"* "$work/apt-forgets"
  : >"$work/log"
  printf '%s' "$installed" >"$work/installed"
  echo "$uid" >"$work/uid"
  local f
  for f in $flags; do : >"$work/$f"; done
  local out err status
  if [ "$tty" = yes ]; then
    script -qec "$(printf '%q ' env -i PATH="$path" $env "$BASH" "$work/scripts/setup" "$@")" \
      /dev/null </dev/null >"$work/stdout" 2>"$work/stderr"
    status=$?
    out=$(tr -d '\r' <"$work/stdout")
  else
    out=$(env -i PATH="$path" $env "$BASH" "$work/scripts/setup" "$@" </dev/null 2>"$work/stderr")
    status=$?
  fi
  err=$(cat "$work/stderr")
  local log
  log=$(cat "$work/log")
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] ||
     [ "$err" != "$want_err" ] || [ "$log" != "$want_log" ]; then
    failures=$((failures + 1))
    printf 'FAIL %s\n  status %s (want %s)\n  stdout:\n%s\n  want:\n%s\n  stderr:\n%s\n  want:\n%s\n  log:\n%s\n  want:\n%s\n' \
      "$name" "$status" "$want_status" "$out" "$want_out" "$err" "$want_err" "$log" "$want_log"
  fi
}

stubs=$work/bin:/usr/bin:/bin
all=$'a-dev\nb\nc\n'
install_log() { # PREFIX PACKAGES: the log of an update and an install
  printf '%sapt-get %s update\n%sapt-get %s install -y --no-install-recommends %s' "$1" "$apt" "$1" "$apt" "$2"
}
missing_err() { # TARGET PACKAGES
  printf 'setup: missing Debian packages for %s: %s\nsetup: install them as root (or with sudo), then run again:\n  apt-get install %s' "$1" "$2" "$2"
}
sudo_prefix='sudo env DEBIAN_FRONTEND=noninteractive '
apt='-q -o DPkg::Lock::Timeout=300'

uid=0 installed=$all flags= path=$stubs env= tty=no
check "nothing missing" 0 "setup: the 3 Debian packages for check are installed" "" "" -- check

installed=$'a-dev\n'
check "root installs what check misses" 0 \
  $'setup: installing the missing Debian packages for check: b c\nsetup: the 3 Debian packages for check are installed' \
  "" "$(install_log "" "b c")" --

installed=
check "demo needs only the build group" 0 \
  $'setup: installing the missing Debian packages for demo: a-dev\nsetup: the 1 Debian packages for demo are installed' \
  "" "$(install_log "" "a-dev")" -- demo

check "-n reports and installs nothing" 2 "" "$(missing_err check "a-dev b c")" "" -- -n

uid=1000 installed=$'c\n' flags=sudo-ok
check "a user with sudo installs through it" 0 \
  $'setup: installing the missing Debian packages for check: a-dev b\nsetup: the 3 Debian packages for check are installed' \
  "" "sudo -n true
${sudo_prefix}apt-get $apt update
apt-get $apt update
${sudo_prefix}apt-get $apt install -y --no-install-recommends a-dev b
apt-get $apt install -y --no-install-recommends a-dev b" -- check

flags=
check "sudo that asks a password with no terminal to ask on" 2 "" "$(missing_err check "a-dev b")" "sudo -n true" --

tty=yes
check "sudo that asks a password on the terminal" 0 \
  $'setup: installing the missing Debian packages for check: a-dev b\nsetup: the 3 Debian packages for check are installed' \
  "" "sudo -n true
${sudo_prefix}apt-get $apt update
apt-get $apt update
${sudo_prefix}apt-get $apt install -y --no-install-recommends a-dev b
apt-get $apt install -y --no-install-recommends a-dev b" -- check
tty=no

flags=sudo-ok env=TIVMOR_SETUP_SUDO=no
check "sudo not to be used" 2 "" "$(missing_err demo "a-dev")" "" -- demo

uid=0 installed= flags=apt-fails-update env=
check "apt-get update fails: the lists there are may do" 0 \
  $'setup: installing the missing Debian packages for demo: a-dev\nsetup: the 1 Debian packages for demo are installed' \
  "setup: apt-get update failed; trying with the package lists there are" "$(install_log "" "a-dev")" -- demo

flags=apt-fails-install
check "apt-get install fails" 3 "setup: installing the missing Debian packages for demo: a-dev" \
  "setup: apt-get install failed: a-dev" "$(install_log "" "a-dev")" -- demo

flags=apt-forgets
check "apt-get leaves a package out" 3 "setup: installing the missing Debian packages for demo: a-dev" \
  "setup: still not installed after apt-get: a-dev" "$(install_log "" "a-dev")" -- demo

flags= env=TIVMOR_SKIP_SETUP=1
check "skipped" 0 "" "" "" -- check

env= path=$work/bare
check "not Debian" 2 "" $'setup: this is not a Debian system (there is no dpkg-query).\nsetup: install these Debian packages or their equivalents, then run again with TIVMOR_SKIP_SETUP=1:\n  a-dev b c' "" --

path=$stubs
for args in "demo check" "-x" "install"; do
  # shellcheck disable=SC2086
  check "usage: $args" 1 "" "usage: scripts/setup [-n] [demo|check]" "" -- $args
done

echo "build a-dev extra" >>"$work/scripts/packages"
check "a line with three words" 1 "" "setup: $work/scripts/packages:6: expected a group and a package" "" --
rm "$work/scripts/packages"
check "no list" 1 "" "setup: cannot read the package list $work/scripts/packages" "" --

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
