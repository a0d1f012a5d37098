#!/usr/bin/env bash
# The language of the real program's texts: Russian by default, English with --lang en (the
# efir_en.qm built beside the program), kept in efir.conf for the next start and put back with
# --lang ru. Seen where a user sees it: the title of the keys window F1 opens ("Клавиши" or
# "Keys"); the panel's and the video window's titles are the same in both.
source "$(dirname "$0")/lib.sh"
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
CONF=$XDG_CONFIG_HOME/efir/efir.conf

keys_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep .; }

# Starts efir with the arguments, opens the keys window and expects its title, then closes.
expect_keys_title() {
    local title=$1
    shift
    start_efir "$@"
    xdotool windowfocus --sync "$PANEL" key F1
    wait_until "the keys window titled $title" keys_window "$title" >/dev/null
    grep -q "no English translation" "$WORK/efir.log" && fail "$(cat "$WORK/efir.log")"
    close_window "$PANEL"
    wait_exit
}

expect_keys_title "Клавиши"
grep -qx "language=ru" "$CONF" || fail "efir.conf: $(cat "$CONF")"
expect_keys_title "Keys" --lang en
grep -qx "language=en" "$CONF" || fail "efir.conf after --lang en: $(cat "$CONF")"
expect_keys_title "Keys"  # kept
expect_keys_title "Клавиши" --lang ru
grep -qx "language=ru" "$CONF" || fail "efir.conf after --lang ru: $(cat "$CONF")"
echo "language: ok"
