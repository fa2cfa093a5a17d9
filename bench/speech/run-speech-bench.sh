#!/usr/bin/env bash
# Speech benchmarks (not pass/fail):
#  1. a random-weight ggml model of large-v3-turbo's shape (q5_0) on a 5-minute espeak-ng
#     recording: our transcription service against whisper.cpp's command-line program, same
#     file, model, threads and options, temperature fallback off in both; goal: ours <= 1.05x.
#  2. decoding and resampling a 60-minute M4A to 16 kHz mono: ours against the ffmpeg program
#     writing a raw file; goal: ours <= 1.1x.
# Usage: run-speech-bench.sh <speech_bench> <whisper-cli> <quantize> <generator.py> <work dir>
# SPEECH_BENCH_THREADS (default: the cores, at most 8) and SPEECH_BENCH_SECONDS (default 300)
# change the thread count and the recording's length, SPEECH_BENCH_ROUNDS (default 3) the rounds
# of the transcription pair; the 60-minute decode stays as it is.
set -euo pipefail
ours=$1 cli=$2 quantize=$3 generator=$4 work=$5
cores=$(nproc)
threads=${SPEECH_BENCH_THREADS:-$(( cores < 8 ? cores : 8 ))}
seconds=${SPEECH_BENCH_SECONDS:-300}
rounds=${SPEECH_BENCH_ROUNDS:-3}
mkdir -p "$work"
cd "$work"

now() { date +%s.%N; }
ratio() { /usr/bin/python3 -c "print(f'{$1 / $2:.3f}')"; }

if [ ! -s large-v3-turbo-q5_0.bin ]; then
  echo "[bench] making a random large-v3-turbo-shaped model"
  /usr/bin/python3 "$generator" large-v3-turbo-f16.bin --preset large-v3-turbo
  "$quantize" large-v3-turbo-f16.bin large-v3-turbo-q5_0.bin q5_0 >/dev/null 2>&1
  rm -f large-v3-turbo-f16.bin
fi

[ -s phrase.wav ] || espeak-ng -w phrase.wav "Good morning everyone. Let us go through the budget for \
the next quarter, then the hiring plan, and finally decide who owns each of the open action items before Friday."
recording=speech-${seconds}s.wav
if [ ! -s "$recording" ]; then
  echo "[bench] making a ${seconds}-second espeak-ng recording"
  ffmpeg -nostdin -y -loglevel error -stream_loop -1 -i phrase.wav -t "$seconds" -ar 16000 -ac 1 -c:a pcm_s16le "$recording"
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "[bench] transcription, ${seconds} s of speech, $threads threads, $cores cores, load $(load)"
# Our service lets the engine detect the language of a multilingual model (one more encoder
# pass on the first window), and the model is multilingual: the program is asked to do the same.
# The two alternate round by round, and the medians are compared: a shared machine's speed
# moves between rounds.
median() { /usr/bin/python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }
theirs_all=() mine_all=()
for round in $(seq "$rounds"); do
  start=$(now)
  "$cli" -m large-v3-turbo-q5_0.bin -f "$recording" -t "$threads" -bs 1 -nf -np -l auto >cli.out 2>cli.log
  theirs=$(/usr/bin/python3 -c "print(f'{$(now) - $start:.3f}')")
  load_theirs=$(load)
  line=$("$ours" transcribe large-v3-turbo-q5_0.bin "$recording" "$threads" 2>/dev/null | grep '^seconds=')
  mine=${line#seconds=}; mine=${mine%% *}
  theirs_all+=("$theirs") mine_all+=("$mine")
  # The same work decodes the same segments: both counts are printed.
  echo "round $round whisper-cli:          ${theirs} s  (segments=$(grep -c '^\[' cli.out), load $load_theirs)"
  echo "round $round TranscriptionService: ${mine} s  ($line; load $(load))"
done
theirs=$(median "${theirs_all[@]}") mine=$(median "${mine_all[@]}")
echo "whisper-cli:           ${theirs} s median of $rounds  (cores=$cores, threads=$threads)"
echo "TranscriptionService:  ${mine} s median of $rounds  (cores=$cores, threads=$threads)"
echo "ratio ours/theirs:     $(ratio "$mine" "$theirs")  (goal <= 1.05, cores=$cores)"

if [ ! -s speech-60min.m4a ]; then
  echo "[bench] making a 60-minute M4A"
  ffmpeg -nostdin -y -loglevel error -stream_loop -1 -i phrase.wav -t 3600 -ar 44100 -ac 2 -c:a aac -b:a 128k speech-60min.m4a
fi
echo "[bench] decoding 60 min of M4A to 16 kHz mono, $cores cores"
start=$(now)
ffmpeg -nostdin -y -loglevel error -i speech-60min.m4a -ac 1 -ar 16000 -f f32le speech-60min.raw
theirs=$(/usr/bin/python3 -c "print(f'{$(now) - $start:.3f}')")
rm -f speech-60min.raw
line=$("$ours" decode speech-60min.m4a | grep '^seconds=')
mine=${line#seconds=}; mine=${mine%% *}
echo "ffmpeg:                ${theirs} s  (cores=$cores)"
echo "decodeAudioFile:       ${mine} s  (cores=$cores; $line)"
echo "ratio ours/theirs:     $(ratio "$mine" "$theirs")  (goal <= 1.1, cores=$cores)"
