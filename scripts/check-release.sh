#!/usr/bin/env bash
# Checks the release after the Windows builds: both quenderfall.exe files
# come out byte for byte the same from a second build at another path, and
# the zips that CPack makes of them hold what they should, with SHA256SUMS
# beside them. Part of scripts/test-all.sh, which builds and tests first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
release=$root/build/release
mingw=x86_64-w64-mingw32  # whose objdump and nm read 32-bit programs too
system_dlls='ADVAPI32.dll KERNEL32.dll msvcrt.dll USER32.dll'
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
  build/windows-x64/CMakeCache.txt)

fail() {
  echo "check-release: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same sources in another tree, built again: only the executables.
tar -C "$root" --exclude=./build --exclude=./.git -cf - . |
  tar -C "$work" -xf -
for preset in windows-x64 windows-x86; do
  (cd "$work" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$(nproc)" --target quenderfall \
      >/dev/null)
  tested=$(sha256sum <"build/$preset/quenderfall.exe")
  again=$(sha256sum <"$work/build/$preset/quenderfall.exe")
  [ "$tested" = "$again" ] ||
    fail "$preset: a second build gives a different quenderfall.exe"
  echo "$preset: the same quenderfall.exe from two builds: ${tested%% *}"
done

rm -rf "$release"
cpack --preset windows-x64 >/dev/null
cpack --preset windows-x86 >/dev/null

# Each zip unpacked as Windows' "Extract All" does, into a folder of its name.
unpacked=$work/unpacked
mkdir "$unpacked"
cp "$release"/*.zip "$release/SHA256SUMS" "$unpacked"
cd "$unpacked"
for package in windows-x64:win64 windows-x86:win32; do
  preset=${package%:*}
  folder=quenderfall-$version-${package#*:}
  zip=$folder.zip
  [ -f "$zip" ] || fail "$preset: no zip"
  members=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
  [ "$members" = "LICENSE.txt README.txt quenderfall.exe " ] ||
    fail "$zip holds $members"
  mkdir "$folder"
  (cd "$folder" && cmake -E tar xf "../$zip")

  exe=$folder/quenderfall.exe
  cmp "$exe" "$root/build/$preset/quenderfall.exe" ||
    fail "$zip: quenderfall.exe is not the one built and tested"
  [ -z "$("$mingw-nm" "$exe" 2>/dev/null)" ] ||
    fail "$zip: quenderfall.exe is not stripped"
  imports=$("$mingw-objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }')
  for dll in $imports; do
    [[ " $system_dlls " == *" $dll "* ]] ||
      fail "$zip: quenderfall.exe imports $dll"
  done
  sed "s/@PROJECT_VERSION@/$version/" "$root/README.txt" |
    cmp - "$folder/README.txt" ||
    fail "$zip: README.txt is not the one in the sources, version filled in"
  sed 's/$/\r/' "$root/LICENSE" | cmp - "$folder/LICENSE.txt" ||
    fail "$zip: LICENSE.txt is not LICENSE with Windows line ends"
  if grep -qv $'\r$' "$folder/README.txt"; then
    fail "$zip: README.txt has a line end without CR"
  fi
done

listed=$(awk '{ print $2 }' SHA256SUMS | tr '\n' ' ')
expected=
for folder in quenderfall-$version-win32 quenderfall-$version-win64; do
  expected+="$folder.zip $folder/quenderfall.exe "
done
[ "$listed" = "$expected" ] || fail "SHA256SUMS lists $listed"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match"
echo "release: $(cd "$release" && echo *.zip) and SHA256SUMS checked"
