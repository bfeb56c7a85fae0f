#!/usr/bin/env bash
# Build helper: installs what the build needs (as root, or says the apt line), builds, and
# either starts resview or runs every test.
#   ./dev.sh run [ARGS...]   build and start resview (default: the bundled example)
#   ./dev.sh test            build with the sanitizers and run every test
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t packages < <(grep -v '^#' .ci/packages | tr -s ' \t' '\n' | grep -v '^$')

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [ "$(id -u)" = 0 ]; then
        echo "dev.sh: installing ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null >&2 ||
            { apt-get update </dev/null >&2 &&
              DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null >&2; }
    else
        echo "dev.sh: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
mode=${1:-run}
shift || true
case "$mode" in
    run)
        cmake -S . -B build -DRESVIEW_TESTS=OFF -DRESVIEW_SANITIZE=OFF >/dev/null
        cmake --build build -j"$jobs" --target resview >&2
        if (($# == 0)); then set -- examples/benzene_p-1.res; fi
        exec ./build/resview "$@"
        ;;
    test)
        # shellcheck disable=SC2086  # RESVIEW_CMAKE_ARGS holds several options
        cmake -S . -B build-test -DRESVIEW_SANITIZE=ON -DRESVIEW_TESTS=ON ${RESVIEW_CMAKE_ARGS:-} >/dev/null
        cmake --build build-test -j"$jobs"
        ctest --test-dir build-test --output-on-failure -j"$jobs"
        ;;
    *)
        echo "usage: ./dev.sh run [ARGS...] | ./dev.sh test" >&2
        exit 64
        ;;
esac
