# Sourced by the build scripts whose one optional argument is --test (web.sh, windows.sh), with
# the name of what they build: `source tools/test_option.sh web "$@"`. Sets `testing` (1 with
# --test, else 0), refuses any other argument with the usage line and status 2, and installs
# what is missing for that build (tools/install-deps.sh NAME, or NAME-test when testing).
testing=0
case "${2:-}" in
  "") ;;
  --test) testing=1 ;;
  *) echo "usage: ./$(basename "$0") [--test]" >&2; exit 2 ;;
esac
if [ $# -gt 2 ]; then echo "usage: ./$(basename "$0") [--test]" >&2; exit 2; fi
if [ $testing -eq 1 ]; then tools/install-deps.sh "$1-test"; else tools/install-deps.sh "$1"; fi
