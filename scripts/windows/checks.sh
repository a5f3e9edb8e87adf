# What the Windows stage's end-to-end scripts share, sourced by them:
#   windows_path PATH    the Unix path as wine's Z: drive names it
#   check LABEL CMD...   runs CMD, prints "ok: LABEL" or "FAILED: LABEL" and
#                        counts the failures in `failures`
windows_path() { echo "Z:${1//\//\\}"; }

failures=0
check() {
  local label=$1
  shift
  if "$@"; then
    echo "ok: $label"
  else
    echo "FAILED: $label" >&2
    failures=$((failures + 1))
  fi
}
