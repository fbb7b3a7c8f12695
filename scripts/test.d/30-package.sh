#!/usr/bin/env bash
# The Debian package and the install rules: scripts/package-deb builds the
# package, then packaging/tests/package_suite.py unpacks it and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
package=$("$root/scripts/package-deb" | tail -n 1)
export VELQO_SOURCE_DIR="$root" VELQO_BUILD="$root/build" VELQO_DEB="$package" PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 "$root/packaging/tests/package_suite.py" -v
