#!/usr/bin/env bash
# A short run of every fuzz target over its seed corpus.
set -euo pipefail
exec "$(dirname "$0")/../fuzz" --smoke
