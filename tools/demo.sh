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
    --set timbre=0.35 --set envmod=0.4 --set reverb=0.3 --set bp3=1 --set flangerit=0.3

echo "The demo is in $wav"
