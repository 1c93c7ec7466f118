#!/usr/bin/env bash
# The tests of docs/CMakeLists.txt, one mode each:
#   docs_test.sh install CMAKE BUILD_DIR PROGRAM,PROGRAM,...
#   docs_test.sh md2man MD2MAN_AWK CASE.md EXPECTED.1
#   docs_test.sh version CMAKE VERSION_DIR
#   docs_test.sh links SOURCE_DIR
# Exit 0 passed, 1 failed (saying what), 77 skipped (a tool the test needs is missing).
set -uo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $1 in
install)
    cmake=$2 build=$3
    IFS=, read -r -a programs <<<"$4"
    prefix=$scratch/prefix
    "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
    for p in "${programs[@]}"; do
        [[ -x $prefix/bin/$p ]] || fail "bin/$p not installed"
        [[ -s $prefix/share/man/man1/$p.1 ]] || fail "share/man/man1/$p.1 not installed"
    done
    [[ -s $prefix/share/doc/kinrow_solvers/README.md ]] || fail "README.md not installed"
    [[ -s $prefix/share/doc/kinrow_solvers/mbprove.md ]] || fail "docs/mbprove.md not installed"
    # An installed program of ours finds its version without the build tree.
    "$prefix/bin/mbprove" --version | grep -q '^mbprove ' || fail "installed mbprove --version"
    command -v man >/dev/null || { echo "man is not installed: the pages are not rendered"; exit 77; }
    for p in "${programs[@]}"; do
        page=$prefix/share/man/man1/$p.1
        MANWIDTH=80 man --warnings -l "$page" >"$scratch/$p.txt" 2>"$scratch/$p.err" ||
            fail "man -l $page failed: $(cat "$scratch/$p.err")"
        [[ ! -s $scratch/$p.err ]] || fail "man -l $page warned: $(cat "$scratch/$p.err")"
        grep -q "^NAME" "$scratch/$p.txt" && grep -qE "^ +$p +- " "$scratch/$p.txt" ||
            fail "$p.1 has no NAME line naming $p"
        grep -q "^SYNOPSIS" "$scratch/$p.txt" || fail "$p.1 has no SYNOPSIS"
        grep -q "^EXIT STATUS" "$scratch/$p.txt" || fail "$p.1 has no EXIT STATUS"
    done
    # The manual is the docs page: its exit status table reached the rendered mbsearch page.
    grep -q "Breaker's win proved" "$scratch/mbsearch.txt" || fail "mbsearch.1 lost its text"
    ;;
md2man)
    awk -v out="$scratch/case.1" -v section=1 -v version=9.9 -f "$2" "$3" ||
        fail "md2man.awk failed on $3"
    diff -u "$4" "$scratch/case.1" || fail "md2man.awk's output differs from $4"
    # A page without its title line is refused, and nothing is written.
    printf 'no title\n' >"$scratch/bad.md"
    if awk -v out="$scratch/bad.1" -f "$2" "$scratch/bad.md" 2>"$scratch/bad.err"; then
        fail "a page without its title line was accepted"
    fi
    [[ ! -e $scratch/bad.1 ]] || fail "a refused page left its output"
    ;;
version)
    cmake=$2 dir=$3
    command -v git >/dev/null || { echo "git is not installed"; exit 77; }
    repo=$scratch/repo
    git init -q "$repo" && cd "$repo" || fail "git init"
    git -c user.name=t -c user.email=t@t commit -q --allow-empty -m one || fail "git commit"
    refresh() {
        "$cmake" -DTOOLSET_VERSION=1.2.3 -DTOOLSET_SOURCE_DIR="$repo" \
            "-DTOOLSET_GIT_EXECUTABLE=$(command -v git)" -DTOOLSET_IN="$dir/version.h.in" \
            -DTOOLSET_OUT="$scratch/version.h" -P "$dir/refresh.cmake" || fail "refresh.cmake"
    }
    refresh
    first=$(git rev-parse --short HEAD)
    grep -qF "\"1.2.3 (git $first)\"" "$scratch/version.h" || fail "no commit $first in version.h"
    touch -d '2000-01-01' "$scratch/version.h"
    refresh
    [[ $(stat -c %Y "$scratch/version.h") == $(date -d '2000-01-01' +%s) ]] ||
        fail "version.h was rewritten with its commit unchanged"
    git -c user.name=t -c user.email=t@t commit -q --allow-empty -m two || fail "git commit"
    refresh
    second=$(git rev-parse --short HEAD)
    grep -qF "\"1.2.3 (git $second)\"" "$scratch/version.h" ||
        fail "version.h did not follow the new commit $second"
    # Outside a checkout: the version alone.
    "$cmake" -DTOOLSET_VERSION=1.2.3 -DTOOLSET_SOURCE_DIR="$scratch" \
        "-DTOOLSET_GIT_EXECUTABLE=$(command -v git)" -DTOOLSET_IN="$dir/version.h.in" \
        -DTOOLSET_OUT="$scratch/plain.h" -P "$dir/refresh.cmake" || fail "refresh.cmake"
    grep -qF 'VERSION_LONG = "1.2.3";' "$scratch/plain.h" || fail "outside a checkout: $(cat "$scratch/plain.h")"
    ;;
links)
    # Every relative link of the README and the documents names a file that exists.
    cd "$2" || fail "no source folder $2"
    bad=0
    for page in README.md docs/*.md; do
        dir=$(dirname "$page")
        while IFS= read -r target; do
            target=${target%%#*}
            [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
            if [[ ! -e $dir/$target ]]; then
                echo "$page: link to $target, which does not exist" >&2
                bad=1
            fi
        done < <(grep -oE '\]\([^)]+\)' "$page" | sed -E 's/^\]\((.*)\)$/\1/')
    done
    ((bad == 0)) || fail "links to missing files"
    ;;
*)
    fail "unknown mode $1"
    ;;
esac
echo "passed"
