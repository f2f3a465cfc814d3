# Sourced by the benches: the characters of the last radio session in a simulator's log, both
# ways ("G9: session ended; N characters received, M sent"), so that a minimum follows what
# the program actually sent; waits up to 10 s for the simulator to take the end command.
# Empty when no session ended.
#   session_characters LOG
session_characters() {
  local n
  for n in $(seq 200); do grep -q 'G9: session ended; ' "$1" 2>/dev/null && break; sleep 0.05; done
  sed -n 's/.*G9: session ended; \([0-9]*\) characters received, \([0-9]*\) sent$/\1 \2/p' "$1" |
    tail -n 1 | awk '{ print $1 + $2 }'
}
# The blocks the simulator stored ("G1" lines), for the pause after each.
#   blocks_written LOG
blocks_written() { grep -c ': G1: ' "$1" || true; }
