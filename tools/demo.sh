#!/usr/bin/env bash
# Installs the built VST3 bundle into ~/.vst3 and renders a demo through the
# installed bundle with the command-line host, as a DAW would load it.
set -euo pipefail

build="${1:?usage: tools/demo.sh BUILD_DIR}"
bundle="$build/VelmoraKey_artefacts/Release/VST3/velmora key.vst3"
installed="$HOME/.vst3/velmora key.vst3"
wav="$(cd "$build" && pwd)/velmora-demo.wav"

mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$bundle" "$installed"
echo "Installed $installed"

"$build/tools/host/velmora-render" --plugin "$installed" --out "$wav" \
    --preset "$installed/Contents/Resources/Presets/Keys/Tine Piano.xml"

echo "The demo is in $wav"
