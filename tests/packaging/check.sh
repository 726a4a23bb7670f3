#!/usr/bin/env bash
# Builds the Debian package, judges it and its files with the desktop's own tools (lintian,
# desktop-file-validate, appstreamcli), installs it with apt, uses the installed editor the way
# a user and a script would, then purges it and checks that none of its files stay behind.
# Leaves the machine as it found it: packages apt pulled in for it are purged again.
# Ends with one line, "packaging check: PASS" or "packaging check: FAIL (...)".
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
APP_ID=io.github.kestrune.Vexmora3D
MODEL_TYPE=model/x-vexmora3d
VERSION=$(sed -n 's/^project(Vexmora3D VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

failures=()
fail() { echo "FAIL: $*"; failures+=("$1"); }
pass() { echo "ok: $*"; }
finish() {
  if [ ${#failures[@]} -eq 0 ]; then echo "packaging check: PASS"; exit 0; fi
  echo "packaging check: FAIL (${#failures[@]}: ${failures[*]})"
  exit 1
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then SUDO="sudo -n"; else
    fail "root" "installing a package needs root or password-less sudo"; finish
  fi
fi
# A user's own installation is never replaced or removed by a test.
if dpkg-query -W -f='${Status}' vexmora3d 2>/dev/null | grep -q "installed"; then
  fail "already-installed" "vexmora3d is already installed; remove it first (apt-get purge vexmora3d)"
  finish
fi

echo "== building the package"
DEB=$(bash scripts/package.sh | tail -n 1)
if [ ! -f "$DEB" ]; then fail "build" "scripts/package.sh made no .deb"; finish; fi
pass "built $(basename "$DEB")"
case "$(basename "$DEB")" in
  vexmora3d_"$VERSION"_*.deb) pass "package version $VERSION" ;;
  *) fail "version" "$(basename "$DEB") does not carry the project version $VERSION" ;;
esac

echo "== lintian"
if lintian --fail-on error --tag-display-limit 0 "$DEB"; then pass "lintian: no errors"
else fail "lintian" "lintian reports errors"; fi

SCRATCH=$(mktemp -d /tmp/vexmora3d-package-check.XXXXXX)
chmod 755 "$SCRATCH"
EXTRA=()
cleanup() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vexmora3d "${EXTRA[@]}" >/dev/null 2>&1
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# apt reads the .deb as its own unprivileged user: give it a copy it can reach.
cp "$DEB" "$SCRATCH/" && chmod 644 "$SCRATCH/$(basename "$DEB")"
DEB="$SCRATCH/$(basename "$DEB")"
# Whatever else apt would install for the package is purged with it afterwards.
mapfile -t EXTRA < <(apt-get install -s "$DEB" 2>/dev/null | awk '/^Inst / && $2 != "vexmora3d" {print $2}')
[ ${#EXTRA[@]} -eq 0 ] || echo "note: apt also installs ${EXTRA[*]}; they are purged afterwards"

echo "== installing"
if ! $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB"; then
  fail "install" "apt-get install $DEB failed"; finish
fi
pass "installed with apt-get"
mapfile -t FILES < <(dpkg-query -L vexmora3d | while read -r f; do [ -f "$f" ] && echo "$f"; done)

for f in /usr/bin/vexmora3d /usr/share/applications/$APP_ID.desktop \
         /usr/share/metainfo/$APP_ID.metainfo.xml /usr/share/mime/packages/$APP_ID.xml \
         /usr/share/icons/hicolor/scalable/apps/$APP_ID.svg \
         /usr/share/icons/hicolor/16x16/apps/$APP_ID.png /usr/share/icons/hicolor/256x256/apps/$APP_ID.png \
         /usr/share/man/man1/vexmora3d.1.gz /usr/share/bash-completion/completions/vexmora3d \
         /usr/share/doc/vexmora3d/copyright; do
  [ -f "$f" ] || fail "files" "$f is not installed"
done

echo "== validators"
if desktop-file-validate /usr/share/applications/$APP_ID.desktop; then pass "desktop-file-validate"
else fail "desktop-file-validate" "the desktop entry is invalid"; fi
if appstreamcli validate --no-net /usr/share/metainfo/$APP_ID.metainfo.xml; then pass "appstreamcli validate"
else fail "appstreamcli" "the AppStream metadata is invalid"; fi

# Everything the editor writes for the user goes to the scratch folder, never to a real home.
export HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_DATA_HOME="$SCRATCH/home/.local/share"
export XDG_RUNTIME_DIR="$SCRATCH/runtime" TMPDIR="$SCRATCH/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$SCRATCH/work" && chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
cd "$SCRATCH/work"

echo "== the command line from PATH, in $PWD"
command -v vexmora3d | grep -qx /usr/bin/vexmora3d || fail "path" "vexmora3d is not /usr/bin/vexmora3d on PATH"
got=$(vexmora3d --version)
[ "$got" = "Vexmora 3D $VERSION" ] && pass "--version: $got" || fail "version-option" "--version printed '$got'"
cp "$ROOT/tests/data/model_crlf.dat" model.dat
if vexmora3d --convert model.dat model.obj && vexmora3d --convert model.obj again.dat &&
   vexmora3d --info again.dat >info.txt && grep -q '^Triangles: 2$' info.txt; then
  pass "--convert .dat to .obj and back keeps the triangles"
else
  fail "convert" "--convert or --info failed from PATH"
fi
vexmora3d --convert missing.dat out.obj 2>/dev/null; code=$?
[ $code -eq 1 ] && pass "--convert of a missing file exits with 1" || fail "convert-error" "exit code $code"

echo "== file type"
printf 'hello\n' > notes.dat
head -c 64 /dev/urandom > game.dat
# file : the type it must have (or, with !, must not have)
for row in "again.dat:$MODEL_TYPE" "model.dat:$MODEL_TYPE" "notes.dat:!$MODEL_TYPE" "game.dat:!$MODEL_TYPE"; do
  file="${row%%:*}" want="${row#*:}"
  got=$(xdg-mime query filetype "$file" 2>&1)
  if [ "${want#!}" != "$want" ]; then
    [ "$got" != "${want#!}" ] && pass "$file is $got" || fail "mime-$file" "$file claimed as $got"
  else
    [ "$got" = "$want" ] && pass "$file is $got" || fail "mime-$file" "$file is '$got', not $want"
  fi
done
got=$(xdg-mime query default $MODEL_TYPE 2>&1)
[ "$got" = "$APP_ID.desktop" ] && pass "model files open with $got" || fail "mime-default" "default for $MODEL_TYPE is '$got'"

echo "== shell completion"
got=$(bash -c 'source /usr/share/bash-completion/completions/vexmora3d
  COMP_WORDS=(vexmora3d --co); COMP_CWORD=1; _vexmora3d; echo "${COMPREPLY[*]}"
  COMP_WORDS=(vexmora3d --convert model.dat m); COMP_CWORD=3; cur=m; _vexmora3d
  printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' 2>&1)
[ "$got" = $'--convert\nmodel.dat model.obj' ] && pass "completion of options and files" ||
  fail "completion" "completion gave: $got"

echo "== manual page"
# Rendered to a file first: grep -q leaving a pipe early would fail the pipeline (pipefail).
if MANWIDTH=80 man -l /usr/share/man/man1/vexmora3d.1.gz >man.txt 2>&1 &&
   grep -q VEXMORA_AUTOSAVE_SECONDS man.txt && grep -q -- '--convert' man.txt; then
  pass "man -l renders the page"
else fail "man" "man -l did not render the page"; fi

export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
# The command under a fresh X server: its window's title and its working folder.
on_display() { xvfb-run -a -s "-screen 0 1600x1000x24" bash "$ROOT/tests/packaging/show_window.sh" "$@"; }

echo "== the desktop entry starts the editor under Xvfb"
read -ra EXEC <<< "$(sed -n 's/^Exec=//p' /usr/share/applications/$APP_ID.desktop)"
EXEC=("${EXEC[@]/\%F/$PWD/again.dat}")
if out=$(on_display "again.dat" "${EXEC[@]}") && echo "$out" && grep -q "^window: .*$PWD/again.dat" <<< "$out"; then
  pass "the Exec line (${EXEC[*]}) opened the file in a window"
else
  fail "exec" "the Exec line did not show a window with the file: $out"
fi

echo "== where the installed editor looks for its data"
PREFIX="$SCRATCH/prefix"
cmake --install "$ROOT/build-package" --prefix "$PREFIX" >/dev/null
# layout made before the start : the working folder the editor must choose
for row in "none:$PREFIX/bin" "share/vexmora3d/data:$PREFIX/share/vexmora3d" \
           "bin/data share/vexmora3d/data:$PREFIX/bin"; do
  dirs="${row%%:*}" want="${row#*:}"
  rm -rf "$PREFIX/bin/data" "$PREFIX/share/vexmora3d"
  [ "$dirs" = none ] || (cd "$PREFIX" && mkdir -p $dirs)
  out=$(on_display "again.dat" "$PREFIX/bin/vexmora3d" again.dat)
  got=$(sed -n 's/^cwd: //p' <<< "$out")
  if [ "$got" = "$want" ] && grep -q "^window: .*$PWD/again.dat" <<< "$out"; then
    pass "data folders [$dirs]: works in $got, file from the caller's folder"
  else
    fail "data[${dirs// /,}]" "data folders [$dirs]: working folder '$got' (want $want): $out"
  fi
done
cd "$ROOT"

echo "== removing"
trap - EXIT
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vexmora3d "${EXTRA[@]}" >/dev/null ||
  fail "purge" "apt-get purge failed"
left=()
for f in "${FILES[@]}" /usr/share/mime/model/x-vexmora3d.xml; do [ -e "$f" ] && left+=("$f"); done
grep -qs "$APP_ID" /usr/share/applications/mimeinfo.cache && left+=(/usr/share/applications/mimeinfo.cache)
[ ${#left[@]} -eq 0 ] && pass "purge left none of its files" || fail "leftovers" "left behind: ${left[*]}"
rm -rf "$SCRATCH"
finish
