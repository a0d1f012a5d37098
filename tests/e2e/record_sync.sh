#!/usr/bin/env bash
# Ten seconds of the simulated card's sync test card recorded in each format, started and
# stopped with Ctrl+R: the codecs, 25 frames a second, the fields as the card sends them,
# and each white frame within 20 ms of its beep, the offset at the end as at the start.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/record_lib.sh"
REC=$WORK/recordings

start_private_pulse

check_recording() {
    local format=$1 video=$2 audio=$3 fields=$4 file frames duration
    shift 4
    mkdir -p "$XDG_CONFIG_HOME/efir" "$REC"
    rm -f "$REC"/*
    printf 'record-format=%s\n' "$format" >"$XDG_CONFIG_HOME/efir/efir.conf"
    start_efir --sim-sync --record-dir "$REC" "$@"
    record_key
    wait_until "a file in the recordings folder" recorded_file .mkv
    sleep 10  # what is recorded
    record_key
    wait_finished
    close_window "$PANEL"
    wait_exit
    file=$(recorded_file .mkv)
    echo "$format: $(basename "$file")"
    probe "$file"
    [ "$(probe_value "$file" codec_name 1)" = "$video" ] || fail "$format: the video is not $video"
    [ "$(probe_value "$file" codec_name 2)" = "$audio" ] || fail "$format: the sound is not $audio"
    # As long as the keys were apart, however long the machine took to send them; the file holds
    # every frame the program said it wrote, 25 a second of its length.
    frames=$(probe_value "$file" nb_read_frames 1)
    written=$(sed -nE 's/^efir: recorded .* \(([0-9]+) frames.*/\1/p' "$WORK/efir.log")
    [ "$frames" = "$written" ] || fail "$format: $frames frames in the file, $written written"
    duration=$(probe_value "$file" duration)
    awk -v d="$duration" 'BEGIN { exit !(d >= 9.5) }' ||
        fail "$format: $duration s, less than the keys were apart"
    awk -v d="$duration" -v f="$frames" 'BEGIN { exit !(f >= d * 25 - 2 && f <= d * 25 + 2) }' ||
        fail "$format: $frames frames in $duration s, not 25 a second"

    white_frames "$file" >"$WORK/whites"
    sound_onsets "$file" >"$WORK/onsets"
    echo "white frames: $(tr '\n' ' ' <"$WORK/whites")"
    echo "beeps:        $(tr '\n' ' ' <"$WORK/onsets")"
    [ "$(wc -l <"$WORK/whites")" -ge 9 ] || fail "$format: fewer than 9 white frames"
    # Each white frame with the beep nearest to it. The sound may begin a moment after the
    # picture (a beep at its very start follows no silence, so it is no onset) and end a moment
    # before it: a first or last white frame without a beep in its second is passed over.
    local whites
    whites=$(wc -l <"$WORK/whites")
    awk -v whites="$whites" 'NR == FNR { beep[n++] = $1; next }
        { best = 1e9; for (i = 0; i < n; i++) { d = beep[i] - $1; if (d * d < best * best) best = d }
          if ((FNR == 1 || FNR == whites) && (best > 0.5 || best < -0.5)) {
              print "white frame " FNR ": no beep"; next }
          if (first == "") first = best; last = best; if (best > 0.02 || best < -0.02) bad++
          printf "offset %+.4f s\n", best }
        END { drift = last - first; printf "drift %+.4f s\n", drift
              exit !(bad == 0 && drift < 0.01 && drift > -0.01) }' "$WORK/onsets" "$WORK/whites" ||
        fail "$format: picture and sound out of sync"
    [ "$(probe_value "$file" field_order 1)" = "$fields" ] || fail "$format: the fields are not $fields"
}

check_recording compact h264 opus progressive
# The archive keeps interlaced frames as they are, marked top field first.
check_recording archive ffv1 flac tt --sim-interlaced
echo "record_sync: ok"
