#!/usr/bin/env bash
# Installs the build into a temporary root as the package would (prefix /usr) and checks what a
# desktop and a user see of it: the menu entry and the AppStream data validate, the icons and
# the status texts file are in place, and the manual pages name every command and option that
# the programs' --help lists (so a new option cannot ship undocumented).
#   InstallTreeTest.sh BUILD_DIR
set -uo pipefail
build=$1
app_id=com.telvoro.Telvoro
passed=0 failed=0
check() {
  local name=$1; shift
  local out
  if out=$("$@" 2>&1); then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL  $name"; printf '%s\n' "$out" | sed 's/^/      /' | head -n 30
  fi
}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
DESTDIR=$tree cmake --install "$build" --prefix /usr >/dev/null || { echo "cmake --install failed"; exit 1; }
share=$tree/usr/share

for tool in desktop-file-validate appstreamcli; do
  command -v $tool >/dev/null || { echo "FAIL  $tool is missing (scripts/deps installs it)"; failed=$((failed + 1)); }
done
check "desktop-file-validate" desktop-file-validate "$share/applications/$app_id.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net --no-color "$share/metainfo/$app_id.metainfo.xml"
icon=$(sed -n 's/^Icon=//p' "$share/applications/$app_id.desktop")
for f in scalable/apps/$icon.svg 48x48/apps/$icon.png 128x128/apps/$icon.png 256x256/apps/$icon.png; do
  check "icon $f" test -s "$share/icons/hicolor/$f"
done
check "status texts file" test -s "$share/telvoro/errmsgs.ini"
for p in telvoro telvoro-cli telvoro-gatewaysim; do
  check "program $p" test -x "$tree/usr/bin/$p"
done

# Every --option and, for telvoro-cli, every command of --help appears in the manual page.
covers() { # covers PROGRAM PAGE
  local help page missing=""
  help=$("$tree/usr/bin/$1" --help 2>&1) || true
  page=$(zcat "$share/man/man1/$2.1.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
  for opt in $(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z0-9-]+' | sort -u); do
    grep -qF -- "$opt" <<<"$page" || missing+=" $opt"
  done
  if [ "$1" = telvoro-cli ]; then
    for cmd in $(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' | grep -oE '^  [a-z][a-z-]+' ); do
      grep -qE -- "^\.B[I]? \"?$cmd\b" <<<"$page" || missing+=" $cmd"
    done
  fi
  [ -z "$missing" ] || { echo "not in $2(1):$missing"; return 1; }
}
check "telvoro-cli(1) covers --help" covers telvoro-cli telvoro-cli
check "telvoro-gatewaysim(1) covers --help" covers telvoro-gatewaysim telvoro-gatewaysim

echo "install tree: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
