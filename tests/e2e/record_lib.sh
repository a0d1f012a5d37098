# Helpers of the recording tests: what a recorded file holds, read back with ffprobe and ffmpeg.

# "key=value" lines of the file's streams and its duration.
probe() {
    ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames,field_order \
        -show_entries format=duration,format_name -of default=nw=1 "$1"
}

# The value of a key in the probe output, in stream order: "probe_value FILE codec_name 2".
probe_value() { probe "$1" | grep "^$2=" | sed -n "${3:-1}p" | cut -d= -f2; }

# The time of each white frame (mean luma above 200), one a line.
white_frames() {
    ffmpeg -v error -i "$1" -map 0:v -vf "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
        -f null - | awk '/pts_time:/ { sub(/.*pts_time:/, ""); t = $1 }
        /YAVG=/ { sub(/.*YAVG=/, ""); if ($1 + 0 > 200) print t }'
}

# The time each sound begins after at least 0.1 s of silence, one a line.
sound_onsets() {
    ffmpeg -v info -nostats -i "$1" -map 0:a -af silencedetect=n=-40dB:d=0.1 -f null - 2>&1 |
        sed -nE 's/.*silence_end: ([0-9.]+).*/\1/p'
}

# The strongest frequency of the file's sound between two times, in Hz.
dominant_frequency() {
    ffmpeg -v error -i "$1" -ss "$2" -to "$3" -map 0:a -ac 1 -ar 16000 -f s16le - |
        "$TOOLS/efir_dominant" 16000
}

# The notes of the file's sound (see notes).
recorded_notes() { ffmpeg -v error -i "$1" -map 0:a -ac 1 -ar 16000 -f s16le - | notes; }

# The notes of a melody: 16 kHz samples on standard input, read a tenth of a second at a time;
# prints "SEMITONE PIECES" lines: each semitone above 55 Hz heard, and in how many pieces.
notes() {
    "$TOOLS/efir_dominant" 16000 0.1 |
        awk '$1 >= 50 { count[int(12 * log($1 / 55) / log(2) + 0.5)]++ }
            END { for (s in count) print s, count[s] }' | sort -n
}

# The semitones of a notes file held in at least N pieces, one a line.
held() { awk -v n="$2" '$2 >= n { print $1 }' "$1" | sort; }

# Passes when two notes files hold one melody: every note that one holds in three pieces or more
# the other holds too, and each holds three such notes at least. A piece that spans two notes
# or a gap may read as a note of its own once; a melody's notes come back every round.
same_melody() {
    [ "$(held "$1" 3 | wc -l)" -ge 3 ] && [ "$(held "$2" 3 | wc -l)" -ge 3 ] &&
        [ -z "$(comm -23 <(held "$1" 3) <(held "$2" 1))" ] &&
        [ -z "$(comm -23 <(held "$2" 3) <(held "$1" 1))" ]
}

recorded_file() { ls "$REC"/*"$1" 2>/dev/null | head -1 | grep .; }

# Ctrl+R on the panel: the recording starts, or stops.
record_key() { xdotool windowfocus --sync "$PANEL" key ctrl+r; }

# Waits until the program has finished writing the nth file ("efir: recorded" on stderr).
files_finished() { [ "$(grep -c "^efir: recorded " "$WORK/efir.log")" -ge "$1" ]; }
wait_finished() { wait_until "the recording to finish" files_finished "${1:-1}"; }
