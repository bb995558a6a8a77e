#!/usr/bin/env bash
# The Debian package from a build folder, as a user gets it: built with cpack, checked by
# lintian (no error), its AppStream metadata and desktop entry validated, installed with
# apt-get, both programs run from /usr/bin on the demo disc it ships, then purged, leaving
# none of its files behind. Installing needs root: without it the test is skipped (77), as
# it is where a vantrel package is already installed, which it must not replace.
set -euo pipefail
build=$(cd "$1" && pwd)

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a vantrel package is installed on this machine already"
    exit 77
fi

work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantrel >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/vantrel_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no vantrel_VERSION_amd64.deb in $(ls "$work/out")"
deb=${debs[0]}
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) kB)"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Suggests

echo "== contents"
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/vantrel usr/bin/vantrel-cli usr/share/vantrel/English.elf usr/share/vantrel/Japanese.elf \
    usr/share/vantrel/manual/index.html usr/share/applications/vantrel.desktop \
    usr/share/icons/hicolor/scalable/apps/vantrel.svg usr/share/mime/packages/vantrel-cda.xml \
    usr/share/metainfo/org.vantrel.CdPlayer.metainfo.xml usr/share/man/man1/vantrel.1.gz \
    usr/share/man/man1/vantrel-cli.1.gz usr/share/bash-completion/completions/vantrel-cli \
    usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz usr/share/vantrel/demo/demo.cue; do
    [[ -s "$work/root/$file" ]] || fail "the package lacks /$file"
done
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "Qt 6 Widgets is not among the dependencies"
dpkg-deb -f "$deb" Depends | grep -q "libqt6dbus6" || fail "Qt 6 D-Bus is not among the dependencies"
dpkg-deb -f "$deb" Depends | grep -q "libasound2" || fail "ALSA is not among the dependencies"

echo "== lintian"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q "^E:" "$work/lintian.log"; then
    fail "lintian reports errors"
fi

echo "== appstreamcli, desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.vantrel.CdPlayer.metainfo.xml" ||
    fail "the AppStream metadata does not validate"
desktop-file-validate "$work/root/usr/share/applications/vantrel.desktop" || fail "the desktop entry does not validate"

echo "== install"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/files"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=true
export HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
version=$(/usr/bin/vantrel --version) || fail "vantrel --version"
echo "$version"
[[ $version == *"$(dpkg-deb -f "$deb" Version)"* ]] || fail "vantrel --version does not name the packaged version"
/usr/bin/vantrel-cli toc --image /usr/share/vantrel/demo/demo.cue >"$work/toc.log" 2>&1 || { cat "$work/toc.log"; fail "vantrel-cli toc"; }
cat "$work/toc.log"
grep -qE "^01 +[0-9]{2}:[0-9]{2}:[0-9]{2} .*audio" "$work/toc.log" || fail "vantrel-cli toc printed no tracks"

echo "== purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantrel >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
installed=false
left=()
while read -r path; do
    # Folders the system owns (/usr/bin, /usr/share/man/man1, ...) stay; the package's own go.
    if [[ -e $path && ! -d $path ]] || [[ -d $path && $path == */vantrel* ]]; then
        left+=("$path")
    fi
done <"$work/files"
[[ ${#left[@]} -eq 0 ]] || fail "left behind after purge: ${left[*]}"
echo "package test passed"
