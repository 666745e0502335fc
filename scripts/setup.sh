#!/bin/sh
# Installs what building and running kel_cut need (Debian packages); with
# --test also what only the tests use.
set -e
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
PACKAGES="build-essential cmake clang libclang-rt-dev libgtest-dev libx11-dev libxft-dev libxtst-dev \
pkg-config fontconfig fonts-dejavu-core fonts-urw-base35 fonts-wqy-microhei libpng-dev xvfb xdotool x11-utils ghostscript imagemagick xfsprogs \
libssl-dev man-db desktop-file-utils teem-apps lintian mandoc strace doxygen"
# The tests also read what kel_cut writes with other people's tools: VTK's
# NRRD and MetaImage readers (Python bindings), ITK's image reader (built by
# the tests' CMake where ITK is found: about 40 s to install, 145 MB, and
# 20 s to compile) and xorriso for disc images.
if [ "$1" = "--test" ]; then PACKAGES="$PACKAGES python3-vtk9 libinsighttoolkit5-dev xorriso"; fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
