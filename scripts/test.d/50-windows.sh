#!/usr/bin/env bash
# The Windows plugin: cross-built, packaged, and tested under wine in a
# prefix of its own (see win/tests/wine_suite.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
package=$("$root/scripts/package-windows" | tail -n 1)
export VELQO_SOURCE_DIR="$root" VELQO_WIN32_BUILD="$root/build-win32" VELQO_WIN32_PACKAGE="$package"
exec /usr/bin/python3 "$root/win/tests/wine_suite.py"
