#!/usr/bin/env bash
# Installs the built VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2,
# and renders a demo through the installed VST3 bundle with the command-line
# host, as a DAW would load it.
set -euo pipefail

build="${1:?usage: tools/demo.sh BUILD_DIR}"
bundle="$build/VelmoraKey_artefacts/Release/VST3/velmora key.vst3"
installed="$HOME/.vst3/velmora key.vst3"
wav="$(cd "$build" && pwd)/velmora-demo.wav"

install_bundle() {
    local from="$1" to="$2"
    mkdir -p "$(dirname "$to")"
    rm -rf "$to"
    cp -R "$from" "$to"
    echo "Installed $to"
}

install_bundle "$bundle" "$installed"
install_bundle "$build/VelmoraKey_artefacts/Release/LV2/velmora key.lv2" "$HOME/.lv2/velmora key.lv2"

"$build/tools/host/velmora-render" --plugin "$installed" --out "$wav" \
    --preset "$installed/Contents/Resources/Presets/Keys/Tine Piano.xml"

echo "The demo is in $wav"
