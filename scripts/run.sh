#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it; arguments go to the editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dev
exec "$root/build/dev/editor/kitmoor" "$@"
