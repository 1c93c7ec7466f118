#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the tools need and
# the machine lacks. Does nothing when everything is present; needs root otherwise.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
# Ninja builds CI's folders (tools/test-all.sh, fuzz/run.sh); make still builds any folder.
have_cmd ninja || need+=(ninja-build)
# .ci/run's release build takes the objects of the README's build through ccache.
have_cmd ccache || need+=(ccache)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
# Libraries the build finds when present (cmake/dependencies.cmake lists what takes them).
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/zstd.h ] || need+=(libzstd-dev)
[ -f /usr/include/lmdb.h ] || need+=(liblmdb-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
have_cmd parallel || need+=(parallel)
have_cmd valgrind || need+=(valgrind)
have_cmd xmllint || need+=(libxml2-utils)
have_cmd clang++ || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)
# mbview's tests: jq reads the JSON, headless chromium the page.
have_cmd python3 || need+=(python3)
have_cmd jq || need+=(jq)
have_cmd chromium || need+=(chromium)
# The test of the installed manual pages renders one with man -l.
have_cmd man || need+=(man-db)
# The drivers' signal handling reads the process table (ps).
have_cmd ps || need+=(procps)
# The Slurm tests start a one-node cluster of their own (tools/slurm-cluster.sh).
[ -x /usr/sbin/munged ] || need+=(munge)
[ -x /usr/sbin/slurmctld ] || need+=(slurmctld)
[ -x /usr/sbin/slurmd ] || need+=(slurmd)
have_cmd sbatch || need+=(slurm-client)

if ((${#need[@]})); then
  echo "installing: ${need[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: root is needed to install ${need[*]} (try: sudo $0)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
