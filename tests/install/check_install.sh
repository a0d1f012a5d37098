#!/usr/bin/env bash
# `cmake --install` of a build into a temporary prefix gives the program, its menu entry, icons,
# AppStream data, manual page and English translation; the desktop and AppStream validators accept them, the manual
# lists the options --help lists, and the installed program runs.
set -euo pipefail

BUILD=${1:?usage: check_install.sh path/to/build}
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

SHARE=$PREFIX/share
DESKTOP=$SHARE/applications/efir.desktop
METAINFO=$SHARE/metainfo/io.github.efir.metainfo.xml
MAN=$SHARE/man/man1/efir.1
for file in "$PREFIX/bin/efir" "$DESKTOP" "$METAINFO" "$MAN" \
    "$SHARE/icons/hicolor/scalable/apps/efir.svg" "$SHARE/efir/translations/efir_en.qm"; do
    [ -s "$file" ] || fail "${file#"$PREFIX"/} is not installed"
done
[ -x "$PREFIX/bin/efir" ] || fail "bin/efir is not executable"
for size in 48 128; do
    icon=$SHARE/icons/hicolor/${size}x${size}/apps/efir.png
    [ -f "$icon" ] || fail "the ${size}x${size} icon is not installed"
    got=$(identify -format %wx%h "$icon")
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done

desktop-file-validate "$DESKTOP" || fail "desktop-file-validate refused efir.desktop"
appstreamcli validate-tree --no-net "$PREFIX" || fail "appstreamcli refused the metainfo"
# The menu entry starts the installed program with the installed icon, and the AppStream data
# names that entry.
grep -qx "Exec=efir" "$DESKTOP" || fail "efir.desktop does not run efir"
grep -qx "Icon=efir" "$DESKTOP" || fail "efir.desktop does not show the efir icon"
# Both languages: the menu entry and the AppStream data have an English and a Russian name.
grep -q '^Name\[ru\]=' "$DESKTOP" || fail "efir.desktop has no Russian name"
grep -q '^Comment\[ru\]=' "$DESKTOP" || fail "efir.desktop has no Russian comment"
grep -q '<name xml:lang="ru">' "$METAINFO" || fail "the metainfo has no Russian name"
grep -q '<summary xml:lang="ru">' "$METAINFO" || fail "the metainfo has no Russian summary"
grep -q '<launchable type="desktop-id">efir.desktop</launchable>' "$METAINFO" ||
    fail "the metainfo does not launch efir.desktop"

# The options --help lists and the manual describes are the same.
help_options=$("$PREFIX/bin/efir" --help | grep -oE '^  --[a-z0-9-]+' | tr -d ' ' | sort)
man_options=$(grep -oE '^\.BI? \\-\\-[a-z0-9\\-]+' "$MAN" | sed -E 's/^\.BI? //; s/\\-/-/g' | sort)
[ -n "$help_options" ] || fail "no options found in --help"
[ "$help_options" = "$man_options" ] ||
    fail "--help lists $(echo $help_options), the manual $(echo $man_options)"

# The installed program finds its English texts where they were installed.
STATUS=0
env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$PREFIX/config" XDG_RUNTIME_DIR="$PREFIX" \
    timeout 5 "$PREFIX/bin/efir" --card sim --lang en >/dev/null 2>"$PREFIX/err" || STATUS=$?
[ "$STATUS" = 124 ] || fail "the installed efir --lang en ended with $STATUS: $(cat "$PREFIX/err")"
grep -q "English translation" "$PREFIX/err" && fail "$(cat "$PREFIX/err")"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ "$("$PREFIX/bin/efir" --version)" = "efir $version" ] ||
    fail "the installed efir --version says '$("$PREFIX/bin/efir" --version)', not efir $version"
grep -q "\"efir $version\"" "$MAN" || fail "the manual does not give version $version"
echo "install: ok"
