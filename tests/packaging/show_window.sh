#!/usr/bin/env bash
# show_window.sh PATTERN COMMAND...: starts COMMAND on the current X display, waits for a window
# whose title has PATTERN, prints its title ("window: ...") and the process's working folder
# ("cwd: ..."), then ends the process. Exits with 1 when no such window shows within a minute.
pattern=$1
shift
"$@" &
pid=$! win=""
for _ in $(seq 60); do
  win=$(xdotool search --name "$pattern" 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 1
done
if [ -n "$win" ]; then
  echo "window: $(xdotool getwindowname "$win")"
  echo "cwd: $(readlink /proc/$pid/cwd)"
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ -n "$win" ]
