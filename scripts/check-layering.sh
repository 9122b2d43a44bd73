#!/usr/bin/env bash
# The engine layer must not reach into the product: nothing under src/platform may include a
# header of the product folders or of the host glue.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
product='foundation|bridge|conversation|replies|speech|http|avatar|assets|screens|host'
hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](\.\./)*(${product})/" "$root/src/platform" || true)
if [ -n "$hits" ]; then
  echo "src/platform includes product headers:"
  echo "$hits"
  exit 1
fi
echo "layering ok: src/platform includes no product header"
