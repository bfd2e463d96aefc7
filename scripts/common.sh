# Shared by the scripts in this folder: the packages each needs, and how to build.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Every Debian package that the project needs, by purpose.
declare -A packages=(
  [build]="g++ cmake ninja-build libssl-dev libkrb5-dev"
  [demo]="googletest iproute2"
  [test]="googletest iproute2 locales ca-certificates dnsmasq-base
          krb5-kdc krb5-admin-server krb5-user"
  [i386]="g++-multilib libssl-dev:i386 linux-libc-dev:i386 libgssapi-krb5-2:i386 qemu-user"
  [install]="pkg-config binutils"
  [lint]="clang-format clang-tidy git googletest"
  [fuzz]="clang libclang-rt-dev llvm googletest iproute2"
  [bench]="libbenchmark-dev"
)

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# need PURPOSE...: installs those packages of each purpose that are missing.
need() {
  local purpose package missing=()
  for purpose; do
    for package in ${packages[$purpose]}; do
      [[ $package == *:* ]] || package=$(native "$package")
      installed "$package" || missing+=("$package")
    done
  done
  ((${#missing[@]})) || return 0

  echo "Installing ${missing[*]}"
  if [[ ${missing[*]} == *:i386* ]]; then as_root dpkg --add-architecture i386; fi
  as_root apt-get -qq update
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -qq install --no-install-recommends "${missing[@]}"
}

installed() {
  [[ $(dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

# The name under which to ask for this machine's own copy of a package that may be there twice.
native() {
  if installed "$1:i386"; then echo "$1:$(dpkg --print-architecture)"; else echo "$1"; fi
}

# configure PRESET [OPTION...]
configure() {
  cmake --preset "$1" --log-level=WARNING -DVTX_WERROR="${CI:-OFF}" "${@:2}" >/dev/null
}
