#!/usr/bin/env bash
# toolchain_paths_test.sh SOURCE GENERATOR TOOLS: configures the DOS
# programs' build (runtime/dos/programs/ with its tool chain, TOOLS the
# folder of the host's stamp and dospack) in build folders of many path
# lengths and spellings, and builds one program where the source's and the
# build folder's names have blanks. CMake identifies a compiler from strings
# in an object that it compiles with the tool chain's flags; when those flags made the object a
# slim LTO one, whose strings are stored compressed, configuring failed in
# some folders and not in others, so one folder proves nothing, and each
# identification object is checked to be an ordinary one as well.
set -euo pipefail
src=$1
generator=$2
tools=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# configure TREE: configures the DOS build in TREE; false, with the log, when it fails.
configure() {
  cmake -S "$src/runtime/dos/programs" -B "$1" -G "$generator" \
    -DCMAKE_TOOLCHAIN_FILE="$src/runtime/dos/toolchain.cmake" \
    -DKEVA_DOS_CC="$(command -v gcc)" -DKEVA_DOS_CXX="$(command -v g++)" \
    -DKEVA_HOST_TOOLS="$tools" -DKEVA_PROGRAMS_DIR="$1/products" \
    >"$work/log" 2>&1 && return 0
  echo "configuring the DOS build in '$1' fails:"
  tail -n 20 "$work/log"
  return 1
}

# Folder names of 1 to 80 characters, with a blank and other spellings that
# users' folders have; each is a build folder of its own under $work.
names=(a q7 "with blank" x.y-z_0 bb ccc)
for length in 5 9 17 24 33 41 50 63 71 80; do
  names+=("$(printf '%*s' "$length" '' | tr ' ' 'd')")
done

failures=0
for name in "${names[@]}"; do
  tree=$work/$name
  if ! configure "$tree"; then
    failures=$((failures + 1))
  else
    for object in "$tree"/CMakeFiles/*/CompilerId*/*.o; do
      if readelf -S -W "$object" | grep -q '\.gnu\.lto_'; then
        echo "the compiler is identified from an LTO object in '$tree': $object"
        failures=$((failures + 1))
      fi
    done
  fi
  rm -rf "$tree"
done

# One program linked where the source's and the build's paths have blanks:
# the linker script's path must reach ld as one argument.
ln -s "$src" "$work/source with blank"
src="$work/source with blank"
tree="$work/with blank"
if configure "$tree" && ! cmake --build "$tree" --target savescrn >"$work/log" 2>&1; then
  echo "a DOS program does not build from '$src' in '$tree':"
  tail -n 20 "$work/log"
  failures=$((failures + 1))
fi
echo "$failures failures in ${#names[@]} build folders"
[ "$failures" -eq 0 ]
