#!/bin/sh
# A gcc -wrapper for the MinGW-w64 cross build: the driver's link step (collect2, which runs
# binutils' ld) is handed to LLVM's lld instead, which links a program on the static Qt in about a
# second where ld takes a minute. Every other step the driver runs is run as it is. Debian's cross
# gcc names its ld by full path, so -fuse-ld=lld is not heard.
case "$1" in
*/collect2)
  shift
  # collect2's own options (the LTO plugin's) are not the linker's; nothing here is built with LTO.
  for arg; do
    shift
    case "$arg" in
    -plugin) skip=1; continue ;;
    -plugin-opt=*) continue ;;
    esac
    if [ -n "$skip" ]; then skip=; continue; fi
    set -- "$@" "$arg"
  done
  exec ld.lld "$@"
  ;;
*) exec "$@" ;;
esac
