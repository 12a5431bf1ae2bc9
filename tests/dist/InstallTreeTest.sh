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

# The bash completion offers every command and option that --help lists, and the
# sub-commands and fixed values.
completion=$share/bash-completion/completions/telvoro-cli
check "bash completion installed" test -s "$completion"
completes() { # completes WORD... : the candidates for the last word, one a line, sorted
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _telvoro_cli
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" telvoro-cli "$@" | sort
}
expect_completion() { # expect_completion "EXPECTED WORDS" WORD...
  local want got; want=$(printf '%s\n' $1 | sort -u); shift
  got=$(completes "$@")
  [ "$got" = "$want" ] || { echo "completing '$*':"; diff <(echo "$want") <(echo "$got"); return 1; }
}
cli_help=$("$tree/usr/bin/telvoro-cli" --help)
check "completion: the commands of --help" expect_completion \
  "$(sed -n '/^Commands:/,/^Options:/p' <<<"$cli_help" | grep -oE '^  [a-z][a-z-]+' | sort -u)" --account a ""
check "completion: the options of --help" expect_completion \
  "$(grep -oE -- '--[a-z][a-z0-9-]+' <<<"$cli_help" | sort -u)" --
check "completion: optout's sub-commands" expect_completion "list add remove import export" --json optout ""
check "completion: customers' sub-commands" expect_completion "list import export" --account a customers ""
check "completion: the layouts" expect_completion "standard custom" customers import --layout ""
check "completion: no command as an option's value" expect_completion "" --account ""

# Where the data folder is, decided at run time: an installed program, wherever the tree was
# installed to (here a writable folder of the user's), keeps its data in the user's folder; a
# program outside an installation (the build tree, a portable copy) keeps it beside itself.
home=$tree/home
mkdir -p "$home" "$tree/portable"
cmake --install "$build" --prefix "$tree/relocated" >/dev/null || { echo "cmake --install --prefix failed"; exit 1; }
cp "$build/bin/telvoro-cli" "$tree/portable/"
data_dir_of() { # the folder the program looks for its database in
  env -u TELVORO_DATA_DIR -u XDG_DATA_HOME HOME="$home" "$1" --account demo groups 2>&1 |
    sed -n 's/^数据文件不存在：//p'
}
expect_data_dir() { # expect_data_dir PROGRAM FOLDER
  local got; got=$(data_dir_of "$1")
  [ "$got" = "$2" ] || { echo "data folder of $1: '$got', expected '$2'"; return 1; }
}
check "installed under the prefix: the user's folder" expect_data_dir "$tree/usr/bin/telvoro-cli" "$home/.local/share/Telvoro"
check "installed elsewhere: the user's folder" expect_data_dir "$tree/relocated/bin/telvoro-cli" "$home/.local/share/Telvoro"
check "outside an installation: beside the program" expect_data_dir "$tree/portable/telvoro-cli" "$tree/portable"
check "no database written beside an installed program" test ! -e "$tree/relocated/bin/msgkeep.db"

echo "install tree: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
