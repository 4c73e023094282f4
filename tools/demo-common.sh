# Sourced by the demo scripts: a scratch folder in $work, and every process whose pid is added to
# pids stopped in reverse order when the demo ends (also on TERM and INT), the folder removed.
work=$(mktemp -d)
pids=()
stop() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 0' TERM INT
