#!/usr/bin/env bash
# usage: install_and_build_host.sh BUILD_DIR HOST_SOURCE_DIR SCRATCH_DIR [EXTRA_CXX_FLAGS]
#                                  [EXAMPLE_SOURCE_DIR]
set -euo pipefail
# The installed library must find its own support tree.
unset KELVO_ROOT
build=$1 host=$2 scratch=$3 flags=${4:-} example=${5:-}
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"

# Through find_package(ZorGraphicsUtil).
cmake -S "$host" -B "$scratch/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" > "$scratch/configure.log"
cmake --build "$scratch/cmake-host" > "$scratch/build.log"
out=$("$scratch/cmake-host/zor_host")
echo "cmake host: $out"
[[ "$out" == *"valid=0 invalid=-1 typeset=1 wide=1"* ]]

# Through pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig"
# shellcheck disable=SC2046,SC2086
c++ -std=c++17 $flags "$host/main.cpp" -o "$scratch/pc-host" $(pkg-config --cflags --libs zorgraphics_util) \
  -Wl,-rpath,"$(pkg-config --variable=libdir zorgraphics_util)"
out=$("$scratch/pc-host")
echo "pkg-config host: $out"
[[ "$out" == *"valid=0 invalid=-1 typeset=1 wide=1"* ]]

# The name guard that every pdfTeX run needs is installed beside the library.
compgen -G "$prefix/lib*/zorgraphics_util_name_guard.so" > /dev/null ||
  compgen -G "$prefix/lib/*/zorgraphics_util_name_guard.so" > /dev/null ||
  { echo "name guard not installed"; exit 1; }

# The installed library finds the installed support tree by itself.
[[ -d "$prefix/share/zorgraphics_util/root/sys/tex" ]] || { echo "support tree not installed"; exit 1; }

# The minimal host the README points newcomers to, built as its own file says.
if [[ -n "$example" ]]; then
  cmake -S "$example" -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$flags -Wall -Wextra -Wpedantic -Werror" > "$scratch/example-configure.log"
  cmake --build "$scratch/example" > "$scratch/example-build.log"
  out=$("$scratch/example/minimal_host" 'x^2 \alpha \leq {\bf y}')
  echo "minimal host: $out"
  [[ "$out" == *'draw "\xA3" at'*'in Symbol 12 pt'* ]]
  [[ "$out" == *'in serif 12 pt bold'* ]]
  # Markup it cannot read is drawn as plain text and reported through the exit status.
  if "$scratch/example/minimal_host" 'a}' > "$scratch/example-fallback.log" 2>&1; then
    echo "minimal host did not report the fallback"; exit 1
  fi
fi
