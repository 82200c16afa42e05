#!/usr/bin/env bash
# Twenty stations publishing to one broker and one central recorder, with a few stations beside
# them that do not publish: every scan written centrally exactly once, the recorder's and the
# broker's CPU, and what publishing costs a station (stations_run.py says how). Exits non-zero
# when a scan is missing or doubled.
#   stations_run.sh <quillonscan-cli> [--seconds 60] [--stations 20] [--plain 5] [--keep DIR]
#                   [--batch-interval DURATION]
set -euo pipefail
exec python3 "$(dirname "$0")/stations_run.py" "$@"
