#!/usr/bin/env bash
# Installs what is missing, then builds the VST3, VST2 and standalone deliverables.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh debian-packages.txt
jobs=$(nproc)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF -DKG_BUILD_BENCH=OFF -DKG_LTO=ON
cmake --build build-release --target Grindstone_VST3 Grindstone_VST Grindstone_Standalone -j "$jobs"
out=build-release/Grindstone_artefacts/Release
echo
echo "VST3 module:  $out/VST3/Korvane-Grindstone.vst3   (install: cp -r it into ~/.vst3/)"
echo "VST2 plug-in: $out/VST/libKorvane-Grindstone.so   (install: cp it into ~/.vst/)"
echo "Standalone:   $out/Standalone/Korvane-Grindstone"
