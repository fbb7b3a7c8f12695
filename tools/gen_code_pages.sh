#!/usr/bin/env bash
# Makes the conversion tables from the C library's iconv and writes them to
# src/text/code_page_tables.cpp. Run once; the result is committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -Wall -Wextra -I "$root/src" "$root/tools/gen_code_pages.cpp" -o "$work/gen_code_pages"
"$work/gen_code_pages" >"$work/code_page_tables.cpp"
mv "$work/code_page_tables.cpp" "$root/src/text/code_page_tables.cpp"
echo "Wrote src/text/code_page_tables.cpp"
