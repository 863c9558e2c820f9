# Shared by the benchmark scripts of bench/ (sourced, not run): timing commands
# with hyperfine and reading the medians back.
#
# hyperfine runs all of one command's runs before the next command's, so a
# change in the machine's load (which on a shared machine comes and goes within
# seconds, and moves a median by half) falls on one command only. To spread it
# over all of them, time_commands calls hyperfine in many short rounds of ROUND
# runs (default 10), in turn forwards and backwards through the commands, and
# the medians are taken over the runs of every round together.
#
#   time_commands JSON RUNS WARMUP NAME COMMAND [NAME COMMAND]...
#     RUNS of each command in all (rounded up to whole rounds), WARMUP runs of
#     each before every round. COMMAND is one string, split as a shell would;
#     hyperfine -N runs it without a shell. Leaves JSON: {"NAME": [seconds...]}
#   runs_of JSON NAME          how many runs were timed
#   median_of JSON NAME        the median in seconds
#   in_ms SECONDS / in_us SECONDS
#   ratio_line LABEL A B RULE TARGET    A / B against the target (RULE <= or >=)
#   quoted ARG...              the arguments quoted for a hyperfine command line

quoted() { printf '%q ' "$@"; }

time_commands() {
  local json=$1 total=$2 warmup=$3 runs=${ROUND:-10}
  shift 3
  local rounds=$(((total + runs - 1) / runs))
  [ "$runs" -le "$total" ] || runs=$total
  local names=() commands=() round i order parts=()
  while [ $# -gt 0 ]; do
    names+=("$1") commands+=("$2")
    shift 2
  done
  for ((round = 0; round < rounds; ++round)); do
    local args=()
    order=$(seq 0 $((${#names[@]} - 1)))
    [ $((round % 2)) -eq 0 ] || order=$(seq $((${#names[@]} - 1)) -1 0)
    for i in $order; do
      args+=(-n "${names[$i]}" "${commands[$i]}")
    done
    # Its warnings of outliers say nothing to a median; a failure is shown.
    if ! hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-json "$json.$round" "${args[@]}" \
      >/dev/null 2>"$json.err"; then
      cat "$json.err" >&2
      return 1
    fi
    parts+=("$json.$round")
  done
  jq -s 'map(.results[]) | group_by(.command) | map({key: .[0].command, value: (map(.times) | add)})
    | from_entries' "${parts[@]}" >"$json"
  rm -f "${parts[@]}" "$json.err"
}

runs_of() { jq -r --arg name "$2" '.[$name] | length' "$1"; }

median_of() {
  jq -r --arg name "$2" '.[$name] | sort | if length == 0 then error("no runs of " + $name)
    elif length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$1"
}

in_ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
in_us() { awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000000 }'; }

ratio_line() {
  awk -v l="$1" -v a="$2" -v b="$3" -v rule="$4" -v t="$5" 'BEGIN {
    r = a / b
    met = rule == "<=" ? r <= t : r >= t
    printf "  %-46s %7.2f x   (target %s %s x: %s)\n", l, r, rule, t, met ? "met" : "missed"
  }'
}
