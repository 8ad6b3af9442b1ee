#!/usr/bin/env bash
# check_install.sh install|deb BUILD SOURCE: installs the build tree BUILD
# into a temporary prefix (install: cmake --install; deb: cpack -G DEB, whose
# package is listed with dpkg-deb -c and unpacked with dpkg-deb -x), checks
# that every file is there, and runs the installed programs on files of
# their own and on SOURCE's samples/hej.kv: keva and back, kevaexe, and keva
# --sfx with the installed stored self-extractor.
set -euo pipefail
mode=$1
build=$(realpath "$2")
source=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file an install holds, under its prefix.
expected=(
  bin/keva bin/kevaexe lib/kevaexe/kevasfx
  share/man/man1/keva.1.gz share/man/man1/kevaexe.1.gz share/man/man1/kevasfx.1.gz
  share/man/man5/keva.5.gz share/bash-completion/completions/keva
  share/doc/kevaexe/README.md share/doc/kevaexe/format.md share/doc/kevaexe/LICENSE
  share/doc/kevaexe/copyright share/doc/kevaexe/changelog.gz share/lintian/overrides/kevaexe
)
# The other platforms that the build made programs for (dist/CMakeLists.txt
# lists them in platforms.txt, each with its stored self-extractor's name).
targets=()
declare -A stored
while read -r target sfx; do
  targets+=("$target")
  stored[$target]=$sfx
  expected+=("bin/kevaexe-$target" "lib/kevaexe/$target/$sfx" "share/man/man1/kevaexe-$target.1.gz")
done <"$build/platforms.txt"

fail() {
  echo "check_install.sh $mode: $*" >&2
  exit 1
}

case $mode in
  install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    prefix=$work/prefix
    ;;
  deb)
    command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
    deb=$(echo "$work"/deb/kevaexe_*.deb)
    [[ -f $deb ]] || fail "cpack made no kevaexe_*.deb"
    echo "made $(basename "$deb"), $(stat -c %s "$deb") bytes; it depends on: $(dpkg-deb -f "$deb" Depends)"
    [[ $(dpkg-deb -f "$deb" Package) == kevaexe ]] || fail "the package is not named kevaexe"
    [[ $(dpkg-deb -f "$deb" Depends) == *libstdc++6* ]] || fail "the package does not depend on libstdc++6"
    listed=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for f in "${expected[@]}"; do
      grep -qx "\./usr/$f" <<<"$listed" || fail "the package lacks /usr/$f"
    done
    # Debian's checks, where lintian is installed: no error and no warning.
    if command -v lintian >/dev/null; then
      lintian --fail-on error,warning "$deb" >&2 || fail "lintian finds errors or warnings in the package"
    fi
    dpkg-deb -x "$deb" "$work/root"
    prefix=$work/root/usr
    ;;
  *) fail "the mode is install or deb" ;;
esac

for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
executables=(bin/keva bin/kevaexe)
for target in "${targets[@]}"; do executables+=("bin/kevaexe-$target"); done
for f in "${executables[@]}"; do
  [[ -x $prefix/$f ]] || fail "$f is not executable"
done

# Every installed manual page renders without warnings.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man*/*.gz; do
    warnings=$(zcat "$page" | groff -ww -t -man -z 2>&1)
    [[ -z $warnings ]] || fail "$page: $warnings"
  done
fi
# The completion defines itself for keva.
bash -c "source '$prefix/share/bash-completion/completions/keva' && complete -p keva" >/dev/null ||
  fail "the completion does not complete keva"

# The installed programs at work, in a folder of their own. The converter and
# the self-extracting files run in a session of their own, without a
# terminal even when the tests are run from one: their messages go to
# standard error, and a self-extracting file takes its key from standard input.
detached() { setsid --wait "$@" >/dev/null 2>&1; }
extract() { (cd "$1" && echo | detached "$2"); }
mkdir "$work/run" && cd "$work/run"
head -c 300000 "$prefix/bin/keva" >data.bin

# keva --sfx finds the stored self-extractor in the install tree and makes
# the same bytes as keva and kevaexe.
"$prefix/bin/keva" -q --sfx data.bin
[[ ! -e data.bin.kv && -x data.exe ]] || fail "keva --sfx made no executable data.exe, or left a .kv"
mkdir out && extract out ../data.exe || fail "data.exe does not extract"
cmp out/data.bin data.bin || fail "data.exe rebuilds another data.bin"

"$prefix/bin/keva" -q data.bin
"$prefix/bin/keva" -dc data.bin.kv | cmp - data.bin || fail "keva -d does not rebuild its input"
detached "$prefix/bin/kevaexe" data.bin.kv two.exe </dev/null
cmp data.exe two.exe || fail "keva --sfx and keva + kevaexe differ"

detached "$prefix/bin/kevaexe" "$source/samples/hej.kv" hej.exe </dev/null ||
  fail "kevaexe does not convert samples/hej.kv"
mkdir hej && extract hej ../hej.exe || fail "hej.exe does not extract"
"$prefix/bin/keva" -dc "$source/samples/hej.kv" | cmp - hej/hej.txt || fail "hej.exe rebuilds another hej.txt"
# For each other platform: keva --sfx=TARGET takes the installed stored
# self-extractor and makes what kevaexe-TARGET makes, a file that begins with
# that self-extractor (Wine, qemu-user and DOSBox run such files:
# tests/windows/, tests/linux/, tests/dos/).
for target in "${targets[@]}"; do
  "$prefix/bin/keva" -q --sfx="$target" -o "$target.exe" data.bin
  detached "$prefix/bin/kevaexe-$target" data.bin.kv "$target-2.exe" </dev/null ||
    fail "kevaexe-$target does not convert data.bin.kv"
  cmp "$target.exe" "$target-2.exe" || fail "keva --sfx=$target and kevaexe-$target differ"
  sfx=$prefix/lib/kevaexe/$target/${stored[$target]}
  cmp -n "$(stat -c %s "$sfx")" "$target.exe" "$sfx" || fail "$target.exe does not begin with $sfx"
done
echo "check_install.sh $mode: the installed programs work"
